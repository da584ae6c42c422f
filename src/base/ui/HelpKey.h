#pragma once
// F1 in a window that has a Help button does what the button does, so the
// key and the button always open the same help page.
class QAbstractButton;
class QWidget;

// Binds the help key (F1) within window, wherever its focus is, to a click
// of help. A disabled or hidden button is not clicked.
void BindHelpKey(QWidget& window, QAbstractButton& help);
// True for a window whose F1 is bound so.
bool HasHelpKey(const QWidget& window);
