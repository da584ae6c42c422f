#pragma once
// Where a window with a stored top-left corner may open. A stored place
// that no screen shows (a monitor since removed, a foreign settings file)
// would put the window where nobody can reach it.
#include <QPoint>

// corner itself when some screen's available area shows the window's
// caption there, else the primary screen's available top-left corner (or
// corner unchanged when there is no screen at all).
QPoint CornerOnSomeScreen(QPoint corner);
