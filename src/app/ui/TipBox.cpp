/*
 * Shows one of fifteen technique descriptions at a time and asks whether to view it. The number
 * shown is kept in config_.NextTechnique, which the constructor first brings into 1 to 15; Next
 * moves it on and redraws, and closing the dialog moves it on once more for the next start. The
 * configuration is changed directly through a reference, so it must outlive the dialog.
 */
#include "app/ui/TipBox.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Technique n is entry n - 1. The count of 15 is repeated in TechniqueText, in the constructor's
// range check and in Following, and all of them must change together.
const char* const kTechniques[15] = {
    "Automatic color correction.",
    "Use of a reference color.",
    "Color correction in a single color style.",
    "Use of a reference color for color and brightness correction.",
    "Concentration to the main object.",
    "Use of a reference white for contrast expansion.",
    "Use of a reference white for eliminating background from incandescent lamps.",
    "Brightness expansion and automatic color correction.",
    "Brightness expansion, color correction with a reference color, background elimination by means of a "
    "reference gray.",
    "Layer filling and transfer.",
    "Simultaneous printing of all images.",
    "Combined use of image and layer correction.",
    "Use of \"hatching\" for layer correction.",
    "Use of the Panorama function for stitching images.",
    "Use of repeated color correction.",
};
}  // namespace

QString TechniqueText(int n) {
  if (n < 1 || n > 15) return {};
  // The first arg fills %1 and the second the remaining %2. A description must not contain a
  // percent sign followed by a digit, because the second arg would take it for a place marker.
  return QStringLiteral("%1\r\n\r\nDo you want to view Technique %2?").arg(QString::fromLatin1(kTechniques[n - 1])).arg(n);
}

TTipBox::TTipBox(TProgramConfiguration& config, QWidget* parent) : QDialog(parent), config_(config) {
  setWindowTitle(QStringLiteral("Techniques of color correction"));
  auto* layout = new QVBoxLayout(this);
  auto* panel = new QFrame;
  panel->setFrameShape(QFrame::StyledPanel);
  // Without this the frame would not paint the Window colour set in the palette below.
  panel->setAutoFillBackground(true);
  QPalette pal = panel->palette();
  pal.setColor(QPalette::Window, QColor(255, 255, 225));
  pal.setColor(QPalette::WindowText, Qt::black);
  panel->setPalette(pal);
  auto* panelLayout = new QVBoxLayout(panel);
  lbHeading = new QLabel;
  QFont heading = lbHeading->font();
  heading.setBold(true);
  heading.setUnderline(true);
  heading.setPointSizeF(heading.pointSizeF() * 1.2);
  lbHeading->setFont(heading);
  lbText = new QLabel;
  lbText->setWordWrap(true);
  QFont bold = lbText->font();
  bold.setBold(true);
  lbText->setFont(bold);
  lbText->setMinimumSize(340, 90);
  lbText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  panelLayout->addWidget(lbHeading);
  panelLayout->addWidget(lbText, 1);
  panelLayout->addWidget(new QLabel(QStringLiteral("You can view any technique from the Examples menu.")));
  layout->addWidget(panel, 1);

  auto* row = new QHBoxLayout;
  chbShowAgain = new QCheckBox(QStringLiteral("&Display this screen again"));
  chbShowAgain->setChecked(config.ShowTipsAtStartup);
  row->addWidget(chbShowAgain);
  row->addStretch();
  btYes = new QPushButton(QStringLiteral("&Yes"));
  btNo = new QPushButton(QStringLiteral("&No"));
  btNext = new QPushButton(QStringLiteral("N&ext"));
  row->addWidget(btYes);
  row->addWidget(btNo);
  row->addWidget(btNext);
  layout->addLayout(row);
  btYes->setDefault(true);

  // Stored at each toggle, so the choice holds whether the dialog ends with Yes, No or the close
  // button.
  connect(chbShowAgain, &QCheckBox::toggled, this, [this](bool on) { config_.ShowTipsAtStartup = on; });
  connect(btYes, &QPushButton::clicked, this, &QDialog::accept);
  connect(btNo, &QPushButton::clicked, this, &QDialog::reject);
  connect(btNext, &QPushButton::clicked, this, [this] {
    // The number is advanced before it is shown, so config_.NextTechnique stays equal to the
    // technique on screen: from 15 it goes to 1.
    config_.NextTechnique = Following(config_.NextTechnique);
    ShowTechnique(config_.NextTechnique);
  });
  // The settings file is not range-checked when read: an unknown number
  // starts the series again.
  if (config_.NextTechnique < 1 || config_.NextTechnique > 15) config_.NextTechnique = 1;
  ShowTechnique(config_.NextTechnique);
}

void TTipBox::ShowTechnique(int n) {
  lbHeading->setText(QStringLiteral("Technique") + QStringLiteral(" ") + QString::number(n));
  // The label needs plain line feeds, while TechniqueText returns carriage return and line feed
  // pairs.
  lbText->setText(TechniqueText(n).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// QDialog's accept and reject both end here, so each way of closing advances the number. Code that
// reads NextTechnique after the dialog has closed finds the following technique: if 15 was shown,
// it finds 1.
void TTipBox::done(int r) {
  config_.NextTechnique = Following(config_.NextTechnique);
  QDialog::done(r);
}
