#include "correction/ui/OperationPanel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "correction/ui/ColParam.h"
#include "base/ui/EditBoxes.h"
#include "base/ui/ScreenPlacement.h"
#include "base/ui/UpDown.h"

namespace {

// Small glyphs of our own for the reference tools: a marked rectangle in
// the colour of the reference, a dashed rectangle for colour regions, a
// pipette for taking a colour from the picture.
QIcon ToolGlyph(int mode) {
  QPixmap pixmap(20, 20);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, mode == tmFromImage);
  const QRect box(3, 3, 14, 14);
  switch (mode) {
    case tmWhite:
    case tmBlack:
    case tmGray: {
      const QColor fill = mode == tmWhite ? Qt::white : mode == tmBlack ? Qt::black : QColor(128, 128, 128);
      p.fillRect(box, fill);
      p.setPen(mode == tmBlack ? QColor(90, 90, 90) : Qt::black);
      p.drawRect(box);
      p.setPen(mode == tmBlack ? Qt::white : Qt::black);
      QFont f = p.font();
      f.setPixelSize(10);
      f.setBold(true);
      p.setFont(f);
      p.drawText(box, Qt::AlignCenter, mode == tmWhite ? "W" : mode == tmBlack ? "B" : "G");
      break;
    }
    case tmSelectRegions:
      p.fillRect(box.adjusted(2, 2, -2, -2), QColor(200, 60, 40));
      p.setPen(QPen(Qt::black, 1, Qt::DashLine));
      p.drawRect(box);
      break;
    case tmFromImage:
      p.fillRect(QRect(2, 11, 7, 7), QColor(40, 120, 200));
      p.setPen(QPen(Qt::black, 2));
      p.drawLine(QPointF(8, 12), QPointF(16, 4));
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(Qt::black);
      p.drawEllipse(QPointF(16, 4), 2.5, 2.5);
      break;
  }
  return QIcon(pixmap);
}

QToolButton* ToolButton(int mode, const char* hint, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setCheckable(true);
  b->setIcon(ToolGlyph(mode));
  b->setIconSize(QSize(20, 20));
  b->setToolTip(QString::fromLatin1(hint));
  b->setAutoRaise(false);
  return b;
}

// An edit box with its up-down beside it.
QWidget* EditWithUpDown(QLineEdit*& edit, TUpDown*& upDown, int width, QWidget* parent) {
  auto* w = new QWidget(parent);
  edit = new QLineEdit(w);
  edit->setFixedWidth(width);
  upDown = new TUpDown(Qt::Vertical, w);
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(1);
  l->addWidget(edit);
  l->addWidget(upDown);
  return w;
}

QGroupBox* Group(const char* title, QWidget* content, QWidget* parent) {
  auto* g = new QGroupBox(QString::fromLatin1(title), parent);
  auto* l = new QHBoxLayout(g);
  l->setContentsMargins(6, 2, 6, 4);
  content->setParent(g);
  l->addWidget(content);
  return g;
}

}  // namespace

TOperationPanel::TOperationPanel(TProgramConfiguration& config, QWidget* parent)
    : QWidget(parent), config_(config) {
  setObjectName(QStringLiteral("OperationPanel"));

  cmbImageOperation = new QComboBox(this);
  cmbImageOperation->addItems(
      {"Correct image", "Correct layer", "Replace layer color", "Fill layer", "Transfer layer", "Filter"});
  cmbImageOperation->installEventFilter(this);  // F1 opens its help
  auto* operation = new QVBoxLayout;
  operation->setSpacing(3);
  operation->addWidget(new QLabel(QStringLiteral("Image operation"), this));
  operation->addWidget(cmbImageOperation);
  operation->addStretch();

  // Reference tools: white, black and grey come and go with the operation;
  // colour regions and the colour pick are always there.
  btWhite = ToolButton(tmWhite, "Reference White", this);
  btBlack = ToolButton(tmBlack, "Reference Black", this);
  btGray = ToolButton(tmGray, "Reference Gray", this);
  btSelectRegions = ToolButton(tmSelectRegions, "Select regions", this);
  btFromImage = ToolButton(tmFromImage, "Extract new color from image", this);
  auto* tools = new QWidget(this);
  auto* toolsLayout = new QVBoxLayout(tools);
  toolsLayout->setContentsMargins(0, 0, 0, 0);
  toolsLayout->addWidget(btSelectRegions);
  toolsLayout->addWidget(btFromImage);
  toolsLayout->addStretch();
  cbAuto = new QCheckBox(QStringLiteral("Auto"), this);
  cbAuto->setToolTip(QStringLiteral("Autocorrection"));
  referenceButtons_ = new QWidget(this);
  auto* refLayout = new QGridLayout(referenceButtons_);
  refLayout->setContentsMargins(0, 0, 0, 0);
  refLayout->addWidget(btWhite, 0, 0);
  refLayout->addWidget(btBlack, 0, 1);
  refLayout->addWidget(btGray, 0, 2);
  refLayout->addWidget(cbAuto, 1, 0, 1, 3);
  refLayout->setRowStretch(2, 1);

  // "From reference color".
  page_Image = new QGroupBox(QStringLiteral("From reference color"), this);
  rbColor = new QRadioButton(QStringLiteral("color"), page_Image);
  rbColorAndBrightness = new QRadioButton(QStringLiteral("color && brightness"), page_Image);
  auto* imageLayout = new QVBoxLayout(page_Image);
  imageLayout->setContentsMargins(6, 2, 6, 4);
  imageLayout->addWidget(rbColor);
  imageLayout->addWidget(rbColorAndBrightness);

  page_Layer = Group("Layer range, %", EditWithUpDown(edt_LayerRange, ud_LayerRange, 40, this), this);

  // The gamma group and the parameters button.
  ColCorParamPanel = new QWidget(this);
  auto* gamma = Group("Gamma", EditWithUpDown(edt_Gamma, ud_Gamma, 40, this), ColCorParamPanel);
  edt_Gamma->setMaxLength(4);
  edt_Gamma->setToolTip(QStringLiteral("0.01..9.99"));
  btParameters = new QToolButton(ColCorParamPanel);
  btParameters->setText(QStringLiteral("..."));
  btParameters->setToolTip(QStringLiteral("Show/hide color correction parameters"));
  auto* gammaLayout = new QHBoxLayout(ColCorParamPanel);
  gammaLayout->setContentsMargins(0, 0, 0, 0);
  gammaLayout->addWidget(gamma);
  gammaLayout->addWidget(btParameters, 0, Qt::AlignBottom);

  // The filter's range and passes.
  FilterPanel = new QWidget(this);
  auto* range = Group("Range, %", EditWithUpDown(edt_FilterRange, ud_FilterRange, 40, this), FilterPanel);
  edt_FilterRange->setToolTip(QStringLiteral("-99..100"));
  auto* passes = Group("Passes", EditWithUpDown(edt_FilterPasses, ud_FilterPasses, 30, this), FilterPanel);
  edt_FilterPasses->setToolTip(QStringLiteral("1..10"));
  auto* filterLayout = new QHBoxLayout(FilterPanel);
  filterLayout->setContentsMargins(0, 0, 0, 0);
  filterLayout->addWidget(range);
  filterLayout->addWidget(passes);

  // Hidden widgets take no room, so each operation's controls close up in
  // this order: the layer range stands where the reference buttons were.
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 2, 4, 2);
  layout->addLayout(operation);
  layout->addWidget(tools);
  layout->addWidget(referenceButtons_);
  layout->addWidget(page_Image, 0, Qt::AlignTop);
  layout->addWidget(page_Layer, 0, Qt::AlignTop);
  layout->addWidget(ColCorParamPanel, 0, Qt::AlignTop);
  layout->addWidget(FilterPanel, 0, Qt::AlignTop);
  layout->addStretch(1);  // room left over by the operation shown stays at the end

  ParamsWindow = new TColCorParam(config_, this);
  ParamsWindow->hide();
  ParamsWindow->OnPhoto = [this] { SetGammaText(QStringLiteral("1.00")); };
  ParamsWindow->OnHelp = [this](int context) {
    if (OnHelp) OnHelp(context);
  };

  // The rules hold the configuration itself: the boxes may report a last
  // focus change while the panel is being destroyed.
  TProgramConfiguration& c = config_;
  layerRule_ = new TIntEditRule(
      edt_LayerRange, ud_LayerRange, -99, 100, [&c] { return c.LayerRange; }, [&c](int v) { c.LayerRange = v; });
  filterRangeRule_ = new TIntEditRule(
      edt_FilterRange, ud_FilterRange, -99, 100, [&c] { return c.FilterRange; }, [&c](int v) { c.FilterRange = v; });
  filterPassesRule_ = new TIntEditRule(
      edt_FilterPasses, ud_FilterPasses, 1, 10, [&c] { return int{c.FilterPasses}; },
      [&c](int v) { c.FilterPasses = static_cast<int16_t>(v); });
  gammaRule_ = new TTenthsEditRule(
      edt_Gamma, ud_Gamma, true, [&c] { return static_cast<long double>(c.Gamma); },
      [&c](long double v) { c.Gamma = static_cast<float>(v); });

  connect(cmbImageOperation, &QComboBox::activated, this, &TOperationPanel::cmbImageOperationChange);
  connect(btWhite, &QToolButton::clicked, this, [this] { SwitchTool(tmWhite); });
  connect(btBlack, &QToolButton::clicked, this, [this] { SwitchTool(tmBlack); });
  connect(btGray, &QToolButton::clicked, this, [this] { SwitchTool(tmGray); });
  connect(btSelectRegions, &QToolButton::clicked, this, [this] { SwitchTool(tmSelectRegions); });
  connect(btFromImage, &QToolButton::clicked, this, [this] { SwitchTool(tmFromImage); });
  connect(cbAuto, &QCheckBox::toggled, this, [this](bool on) { config_.AutoCorrection = on; });
  connect(rbColor, &QRadioButton::toggled, this, [this](bool on) {
    if (on) config_.ColorAndBrightness = 0;
  });
  connect(rbColorAndBrightness, &QRadioButton::toggled, this, [this](bool on) {
    if (on) config_.ColorAndBrightness = 1;
  });
  connect(btParameters, &QToolButton::clicked, this, &TOperationPanel::btParametersClick);

  FixSizeAcrossOperations();
  ApplyConfiguration();
  ShowToolMode(tmNone);
}

void TOperationPanel::FixSizeAcrossOperations() {
  ensurePolished();
  // The least room each operation's controls need without cutting a text.
  QSize most(0, 0);
  for (int op = 0; op < cmbImageOperation->count(); ++op) {
    ShowOperationControls(op);
    layout()->invalidate();
    most = most.expandedTo(layout()->minimumSize());
  }
  setFixedSize(most);
  ShowOperationControls(std::max(0, cmbImageOperation->currentIndex()));
}

void TOperationPanel::ShowOperationControls(int op) {
  const bool correct = op <= 1, layer = op >= 1 && op <= 4, filter = op == 5;
  referenceButtons_->setVisible(correct);
  page_Image->setVisible(correct);
  page_Layer->setVisible(layer);
  ColCorParamPanel->setVisible(correct);
  FilterPanel->setVisible(filter);
}

TOperationPanel::~TOperationPanel() { cmbImageOperation->removeEventFilter(this); }

void TOperationPanel::ApplyConfiguration() {
  if (config_.ColorAndBrightness == 0) rbColor->setChecked(true);
  if (config_.ColorAndBrightness == 1) rbColorAndBrightness->setChecked(true);
  if (config_.ImageOperation <= 5) cmbImageOperation->setCurrentIndex(config_.ImageOperation);
  cmbImageOperationChange();
  layerRule_->ShowStored();
  cbAuto->setChecked(config_.AutoCorrection);
  gammaRule_->ShowStored();
  filterRangeRule_->ShowStored();
  filterPassesRule_->ShowStored();
  ParamsWindow->ShowConfiguration();
  // Before the main window is on the screen the parameters window would be
  // mapped first and end up below it, or tied to no window at all.
  paramsPending_ = !isVisible();
  if (!paramsPending_) PlaceParamsWindow();
}

void TOperationPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (paramsPending_) {
    paramsPending_ = false;
    // After the main window's own show has gone out to the window system.
    QMetaObject::invokeMethod(this, &TOperationPanel::PlaceParamsWindow, Qt::QueuedConnection);
  }
}

void TOperationPanel::PlaceParamsWindow() {
  // The stored position is that of the window's frame, as it is saved.
  const QPoint corner = CornerOnSomeScreen(QPoint(config_.ParamsWindowLeft, config_.ParamsWindowTop));
  config_.ParamsWindowLeft = corner.x();
  config_.ParamsWindowTop = corner.y();
  ParamsWindow->MoveFrameTo(corner);
  if (config_.ParamsWindowVisible)
    ShowParamsWindow();
  else
    ParamsWindow->hide();
}

void TOperationPanel::ShowParamsWindow() {
  // Tied to the main window, so that a window manager keeps it above it.
  ParamsWindow->winId();
  if (QWindow* main = window()->windowHandle(); main && ParamsWindow->windowHandle())
    ParamsWindow->windowHandle()->setTransientParent(main);
  ParamsWindow->show();
  ParamsWindow->raise();
}

void TOperationPanel::StoreParamsWindowState() {
  if (paramsPending_) return;  // never shown: the configuration still holds its place
  // The frame's position, which is what move() takes back at the next start.
  const QRect frame = ParamsWindow->frameGeometry();
  config_.ParamsWindowLeft = frame.x();
  config_.ParamsWindowTop = frame.y();
  config_.ParamsWindowVisible = ParamsWindow->isVisible();
}

void TOperationPanel::cmbImageOperationChange() {
  SwitchTool(tmNone);
  const int op = cmbImageOperation->currentIndex();
  cmbImageOperation->setToolTip(cmbImageOperation->currentText());
  if (op < 0) return;
  config_.ImageOperation = static_cast<uint8_t>(op);
  ShowOperationControls(op);
  if (op != 0) SwitchTool(tmSelectRegions);
}

void TOperationPanel::SwitchTool(int mode) {
  ShowToolMode(mode);
  if (OnToolMode) OnToolMode(mode);
}

void TOperationPanel::ShowToolMode(int mode) {
  const std::pair<QToolButton*, int> buttons[] = {
      {btWhite, tmWhite}, {btBlack, tmBlack}, {btGray, tmGray}, {btSelectRegions, tmSelectRegions},
      {btFromImage, tmFromImage}};
  for (auto [button, m] : buttons) button->setChecked(m == mode);
}

void TOperationPanel::SetGammaText(const QString& text) { edt_Gamma->setText(text); }

void TOperationPanel::btParametersClick() {
  if (ParamsWindow->isVisible())
    ParamsWindow->hide();
  else
    ShowParamsWindow();
}

void TOperationPanel::UpdateCommandStates(bool imageWindow, bool autoAllowed) {
  for (QToolButton* b : {btWhite, btBlack, btGray, btSelectRegions, btFromImage}) b->setEnabled(imageWindow);
  cbAuto->setEnabled(imageWindow && autoAllowed);
}

bool TOperationPanel::eventFilter(QObject* watched, QEvent* event) {
  // F1 is also the main window's Help shortcut: taken here first, so that
  // the box keeps its own help page.
  if (watched == cmbImageOperation && event->type() == QEvent::ShortcutOverride &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
    event->accept();
    return true;
  }
  if (watched == cmbImageOperation && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
    if (OnHelp) OnHelp(ImageOperationHelpContext);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
