/*
 * Builds a tool window whose combo boxes and check boxes write into the shared configuration as
 * soon as they change, so there is no OK step. ShowConfiguration goes the other way, from the
 * configuration to the controls, with their signals blocked so that showing does not write back. A
 * level of "none" disables the two check boxes of its hue. Photo and Help call out through
 * function members that may be left empty. The frame's position is settled in event(), after the
 * window has been shown.
 */
#include "correction/ui/ColParam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "base/ui/HelpKey.h"

namespace {
// The order of the items is the stored format: an item's index is the level written to the
// configuration, so "none" is 0 and "deep" is 4. Adding or moving items changes the meaning of
// stored levels, the limit of 5 in ShowConfiguration and the index 2 used by btPhotoClick.
QComboBox* LevelCombo(QWidget* parent) {
  auto* c = new QComboBox(parent);
  c->addItems({"none", "supersoft", "soft", "mean", "deep"});
  return c;
}
}  // namespace

TColCorParam::TColCorParam(TProgramConfiguration& config, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      config_(config) {
  setWindowTitle(QStringLiteral("Color correction parameters"));
  setObjectName(QStringLiteral("ColCorParam"));

  auto* level = new QGroupBox(QStringLiteral("Color correction level"), this);
  cmb_White = LevelCombo(level);
  cmb_Black = LevelCombo(level);
  auto* levelLayout = new QGridLayout(level);
  levelLayout->addWidget(new QLabel(QStringLiteral("white hues"), level), 0, 0);
  levelLayout->addWidget(new QLabel(QStringLiteral("black hues"), level), 0, 1);
  levelLayout->addWidget(cmb_White, 1, 0);
  levelLayout->addWidget(cmb_Black, 1, 1);

  auto* contrast = new QGroupBox(QStringLiteral("Increase Contrast"), this);
  cb_WhiteHues = new QCheckBox(QStringLiteral("white hues"), contrast);
  cb_BlackHues = new QCheckBox(QStringLiteral("black hues"), contrast);
  auto* contrastLayout = new QHBoxLayout(contrast);
  contrastLayout->addWidget(cb_WhiteHues);
  contrastLayout->addWidget(cb_BlackHues);

  auto* get = new QGroupBox(QStringLiteral("Get"), this);
  cb_WhiteSheet = new QCheckBox(QStringLiteral("white sheet"), get);
  cb_BlackPaint = new QCheckBox(QStringLiteral("black paint"), get);
  auto* getLayout = new QHBoxLayout(get);
  getLayout->addWidget(cb_WhiteSheet);
  getLayout->addWidget(cb_BlackPaint);

  btPhoto = new QPushButton(QStringLiteral("Photo"), this);
  btPhoto->setToolTip(QStringLiteral("Set parameters for photos"));
  btHelp = new QPushButton(QStringLiteral("Help"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btPhoto);
  buttons->addStretch();
  buttons->addWidget(btHelp);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(level);
  layout->addWidget(contrast);
  layout->addWidget(get);
  layout->addLayout(buttons);
  // Wide enough for a window manager to show the whole title beside its
  // buttons (the title bar's font is the window manager's: bold is the
  // usual, and four buttons of a text line's height the usual room).
  QFont titleFont = font();
  titleFont.setBold(true);
  const QFontMetrics title(titleFont);
  // The spacer has no height and serves only to hold the layout at a least width. With a bold font
  // 16 pixels high it adds 4 * 2 * 16 = 128 pixels to the title's own width. It reads
  // windowTitle(), so the title must be set before this point.
  layout->addSpacerItem(new QSpacerItem(title.horizontalAdvance(windowTitle()) + 4 * 2 * title.height(), 0,
                                        QSizePolicy::Fixed, QSizePolicy::Minimum));
  layout->setSizeConstraint(QLayout::SetFixedSize);

  ShowConfiguration();
  connect(cmb_White, &QComboBox::currentIndexChanged, this, &TColCorParam::cmb_WhiteChange);
  connect(cmb_Black, &QComboBox::currentIndexChanged, this, &TColCorParam::cmb_BlackChange);
  connect(cb_WhiteHues, &QCheckBox::toggled, this, [this](bool on) { config_.IncreaseContrastWhite = on; });
  connect(cb_BlackHues, &QCheckBox::toggled, this, [this](bool on) { config_.IncreaseContrastBlack = on; });
  connect(cb_WhiteSheet, &QCheckBox::toggled, this, [this](bool on) { config_.GetWhiteSheet = on; });
  connect(cb_BlackPaint, &QCheckBox::toggled, this, [this](bool on) { config_.GetBlackPaint = on; });
  connect(btPhoto, &QPushButton::clicked, this, &TColCorParam::btPhotoClick);
  connect(btHelp, &QPushButton::clicked, this, [this] {
    if (OnHelp) OnHelp(HelpContext);
  });
  BindHelpKey(*this, *btHelp);
}

// placing_ is set before move so that events sent during the move already find the request
// pending. The first move gives a position near the wanted one; event() corrects it when the
// frame's size is known.
void TColCorParam::MoveFrameTo(QPoint p) {
  wantedFrame_ = p;
  placing_ = true;
  move(p);
}

// The base class handles the event first, so the geometry read below already reflects it.
bool TColCorParam::event(QEvent* e) {
  const bool result = QWidget::event(e);
  // The frame is known once it differs from the client area's geometry (a
  // window manager has framed the window); any event after that may place it.
  if (placing_ && isVisible()) {
    const QRect frame = frameGeometry();
    if (frame != geometry()) {
      // Cleared before the move, because move sends events that come back into this method; with
      // the flag still set they could start the placing again. From here on the user may drag the
      // window freely until MoveFrameTo is called again.
      placing_ = false;
      if (frame.topLeft() != wantedFrame_) move(wantedFrame_);
    }
  }
  return result;
}

void TColCorParam::ShowConfiguration() {
  // Levels outside the list show no item; they stay as stored until changed.
  const QSignalBlocker a(cmb_White), b(cmb_Black), c(cb_WhiteHues), d(cb_BlackHues), e(cb_WhiteSheet),
      f(cb_BlackPaint);
  // A stored level of 5 or more selects index -1, an empty combo box. As the blockers above hold
  // back the change signal, the stored number survives being shown.
  cmb_White->setCurrentIndex(config_.WhiteLevel < 5 ? config_.WhiteLevel : -1);
  cmb_Black->setCurrentIndex(config_.BlackLevel < 5 ? config_.BlackLevel : -1);
  cb_WhiteHues->setChecked(config_.IncreaseContrastWhite);
  cb_BlackHues->setChecked(config_.IncreaseContrastBlack);
  cb_WhiteSheet->setChecked(config_.GetWhiteSheet);
  cb_BlackPaint->setChecked(config_.GetBlackPaint);
  // Index -1 counts as different from "none", so an unlisted level leaves its check boxes enabled.
  // The signals are blocked, so the change handlers do not run and the enabling has to be repeated
  // here.
  const bool white = cmb_White->currentIndex() != 0, black = cmb_Black->currentIndex() != 0;
  cb_WhiteHues->setEnabled(white);
  cb_WhiteSheet->setEnabled(white);
  cb_BlackHues->setEnabled(black);
  cb_BlackPaint->setEnabled(black);
}

// An empty selection (-1) is not written, since the cast to uint8_t would turn it into 255.
// Disabling the check boxes leaves their marks and the configuration's flags as they are, so they
// return unchanged when a level is chosen again.
void TColCorParam::cmb_WhiteChange() {
  if (cmb_White->currentIndex() >= 0) config_.WhiteLevel = static_cast<uint8_t>(cmb_White->currentIndex());
  const bool on = cmb_White->currentIndex() != 0;
  cb_WhiteHues->setEnabled(on);
  cb_WhiteSheet->setEnabled(on);
}

// Works like cmb_WhiteChange, for the black level and its two check boxes.
void TColCorParam::cmb_BlackChange() {
  if (cmb_Black->currentIndex() >= 0) config_.BlackLevel = static_cast<uint8_t>(cmb_Black->currentIndex());
  const bool on = cmb_Black->currentIndex() != 0;
  cb_BlackHues->setEnabled(on);
  cb_BlackPaint->setEnabled(on);
}

// The configuration is not touched directly: each setter below emits its change signal and the
// connected handler stores the value. A control already in the wanted state emits nothing, and its
// field already holds that value. Check boxes can be set while disabled; the level of 2 ("soft"),
// set last, enables them again through the change handlers.
void TColCorParam::btPhotoClick() {
  if (OnPhoto) OnPhoto();
  cb_WhiteHues->setChecked(true);
  cb_BlackHues->setChecked(true);
  cb_WhiteSheet->setChecked(true);
  cb_BlackPaint->setChecked(true);
  cmb_White->setCurrentIndex(2);
  cmb_Black->setCurrentIndex(2);
}
