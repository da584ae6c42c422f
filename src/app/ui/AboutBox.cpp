/*
 * Builds the About dialog in its constructor: the program icon beside a rich text with version and
 * links, and below them an OK button that closes the dialog.
 */
#include "app/ui/AboutBox.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/ui/ToolIcons.h"

// The maker's addresses are placeholders of the documentation domain until
// the project has its own; links open in the desktop's handlers.
TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About Tintwell"));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  // Created without a parent, like the other widgets here; once the layouts belong to the dialog,
  // Qt makes it their parent and it deletes them.
  auto* icon = new QLabel;
  icon->setPixmap(ProgramIcon().pixmap(64, 64));
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* text = new QLabel(QStringLiteral(
      "<h2>Tintwell 3.86</h2>"
      "<p>Colour correction of scanned and photographed images.</p>"
      "<p>Web: <a href=\"https://www.example.org/tintwell\">www.example.org/tintwell</a><br>"
      "Support: <a href=\"mailto:support@example.org\">support@example.org</a></p>"));
  // Without this a click would just emit linkActivated, which nothing here handles.
  text->setOpenExternalLinks(true);
  text->setTextFormat(Qt::RichText);
  row->addWidget(text, 1);
  layout->addLayout(row);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}
