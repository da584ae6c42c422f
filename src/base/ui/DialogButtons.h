#pragma once
// The OK and Cancel row that ends the program's dialogs.
#include <QString>

class QBoxLayout;
class QDialog;
class QDialogButtonBox;

// Adds the row to layout, its OK button titled okText, wired to accept and
// reject the dialog.
QDialogButtonBox* AddOkCancel(QDialog& dialog, QBoxLayout* layout, const QString& okText = QStringLiteral("OK"));
