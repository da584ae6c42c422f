#pragma once
// The mouse cursors of the tool modes, drawn in code: a magnifier with + or
// -, cross hairs marked W, B, G, with a small frame or with A, a pipette with
// a colour square, scissors, a pipette, an open hand, an arrow with one
// frame or with a frame around several.
#include <QCursor>
#include <QString>

// name: "ZOOMIN", "ZOOMOUT", "CROSSW", "CROSSB", "CROSSG", "CROSSRECT",
// "FROMIMAGE", "CROSSA", "CLIPPERS", "EYEDROPPER", and for the panorama
// window "HAND", "FRAMEONE", "FRAMEALL"; anything else gives the arrow.
QCursor ToolCursor(const QString& name);
