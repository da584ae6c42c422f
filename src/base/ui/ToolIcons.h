#pragma once
// Tool-bar glyphs and the program icon, drawn in code so that no binary
// pictures need to be kept.
#include <QIcon>
#include <QString>

// name: "open", "save", "print", "printall", "zoomin", "zoomout",
// "adjust", "fit", "eyedropper", "cut", "internal", "external", "delareas",
// "next", "tile", "closeall", "info", "example".
QIcon ToolIcon(const QString& name);
QIcon ProgramIcon();
