/*
 * Shows the print dialog and turns clicks, typing and mouse drags into calls on editor_, which
 * holds the layout rules and answers through the view methods implemented here. Printer data
 * enters through ReadPrinter, which sizes the sheet preview, hands the scales to the editor and
 * rescales the title font; it runs at creation and again after the printer setup. Painting reads
 * the editor's image list and fillings_, the areas recorded per page. Start copies the choices to
 * config_, records the printed areas, saves them and accepts; Cancel rejects without those steps.
 */
#include "printing/ui/Print.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>

#include "base/EditRules.h"
#include "base/ui/EditBoxes.h"
#include "base/ui/HelpKey.h"
#include "base/ui/ModalRunner.h"
#include "base/ui/UpDown.h"
#include "image/DIBImage.h"
#include "printing/ui/PrintJobUi.h"
#include "printing/ui/SessionPrinter.h"

namespace {

constexpr int kPanelWidth = 213, kPanelHeight = 300;

// A paint box: a plain widget that hands painting and the mouse to the form.
class TPaintBox : public QWidget {
 public:
  // Handlers are optional: an event without one is dropped. Mouse positions are passed in this
  // widget's own pixels.
  std::function<void(QPainter&)> OnPaint;
  std::function<void(int, int)> OnDown, OnMove, OnUp;
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (OnPaint) OnPaint(p);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && OnDown) OnDown(e->position().toPoint().x(), e->position().toPoint().y());
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    // A move event carries no button of its own, so the held buttons are tested here, unlike in
    // press and release.
    if ((e->buttons() & Qt::LeftButton) && OnMove) OnMove(e->position().toPoint().x(), e->position().toPoint().y());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && OnUp) OnUp(e->position().toPoint().x(), e->position().toPoint().y());
  }
};

// Hands the widget back with its own type, so that creating, naming and storing it fit in one
// expression.
template <class T>
T* Named(T* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

QColor FromColorRef(TColorRef c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

}  // namespace

// Scales by picking the nearest source pixel at or before each target position, without blending.
// It reads three bytes per pixel, blue first. An empty target or an image without header or size
// gives a null QImage.
QImage SamplePicture(const TDIBImage& image, int width, int height) {
  if (width <= 0 || height <= 0 || !image.Header || image.Width() <= 0 || image.Height() <= 0) return {};
  QImage out(width, height, QImage::Format_RGB32);
  // 64-bit sizes keep x * iw and y * ih from overflowing on large images.
  const int64_t iw = image.Width(), ih = image.Height();
  std::vector<int32_t> columns(static_cast<size_t>(width));
  // The byte offset of each target column is the same in every row, so it is worked out once. With
  // a source 100 wide and a target of 40, x = 39 gives 39 * 100 / 40 = 97, byte 291.
  for (int x = 0; x < width; ++x) columns[static_cast<size_t>(x)] = static_cast<int32_t>(x * iw / width) * 3;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = image.Row(static_cast<int>(y * ih / height));
    auto* dest = reinterpret_cast<uint32_t*>(out.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = row + columns[static_cast<size_t>(x)];
      // Format_RGB32 wants 0xFFRRGGBB, so the top byte is filled and the blue-first bytes are put
      // in place.
      dest[x] = 0xFF000000u | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    }
  }
  return out;
}

PrinterGeometry TSessionPrinterAccess::Geometry() { return ReadPrinterGeometry(SessionPrinter()); }
QString TSessionPrinterAccess::Name() { return PrinterDisplayName(SessionPrinter()); }
bool TSessionPrinterAccess::Setup(QWidget* parent, int& copies) {
  QPrinter& printer = SessionPrinter();
  printer.setCopyCount(copies);  // the dialog starts from the copies box
  QPrintDialog dialog(&printer, parent);
  if (RunModal(dialog) != QDialog::Accepted) {
    // Cancelling also puts the printer back to one copy; `copies` keeps the caller's number.
    printer.setCopyCount(1);
    return false;
  }
  copies = printer.copyCount();
  // Copies are the dialog's (they go to the queue with the job); the printer
  // object itself prints one.
  printer.setCopyCount(1);
  return true;
}

// editor_ receives this form as its view before any widget exists. That works because its
// constructor just stores the reference; calls that make it show something must wait until the
// widgets below are created, which is why the settings are applied at the end.
TPrintForm::TPrintForm(TProgramConfiguration& config, TMessageBoxes& boxes, TPrinterAccess& printer,
                       std::string pageFillingPath, std::function<void(int)> showHelp, QWidget* parent)
    : QDialog(parent),
      config_(config),
      boxes_(boxes),
      printer_(printer),
      pageFillingPath_(std::move(pageFillingPath)),
      showHelp_(std::move(showHelp)),
      editor_(*this),
      fillings_(std::make_unique<TPageFilling>()) {
  setObjectName(QStringLiteral("PrintForm"));
  setWindowTitle(QStringLiteral("Print"));

  // --- left column: printer, position and size, active image -------------
  gbCurrentPrinter = Named(new QGroupBox(QStringLiteral("Current Printer")), "gbCurrentPrinter");
  auto* printerBox = new QVBoxLayout(gbCurrentPrinter);
  lbCurrentPrinter = Named(new QLabel, "lbCurrentPrinter");
  QFont underlined = lbCurrentPrinter->font();
  underlined.setUnderline(true);
  lbCurrentPrinter->setFont(underlined);
  lb_PrinterResolution = Named(new QLabel, "lb_PrinterResolution");
  lb_PageSize = Named(new QLabel, "lb_PageSize");
  for (QLabel* l : {lbCurrentPrinter, lb_PrinterResolution, lb_PageSize}) printerBox->addWidget(l);

  auto* position = Named(new QGroupBox(QStringLiteral("Position and Size")), "gbPositionAndSize");
  auto* grid = new QGridLayout(position);
  // Adds one row of the grid: caption, edit box and spin. The two pointers are references to the
  // form's members, and Edit and Spin depend on them being set here before ConnectBox runs.
  auto box = [&](const char* caption, const char* editName, const char* spinName, Qt::Orientation o, int row,
                 QLineEdit*& edit, TUpDown*& spin) {
    grid->addWidget(new QLabel(QString::fromLatin1(caption)), row, 0);
    edit = Named(new QLineEdit, editName);
    edit->setFixedWidth(70);
    spin = Named(new TUpDown(o), spinName);
    grid->addWidget(edit, row, 1);
    grid->addWidget(spin, row, 2);
  };
  box("Top", "edtTop", "udTop", Qt::Vertical, 0, edtTop, udTop);
  box("Left", "edtLeft", "udLeft", Qt::Horizontal, 1, edtLeft, udLeft);
  box("Width", "edtWidth", "udWidth", Qt::Vertical, 2, edtWidth, udWidth);
  box("Height", "edtHeight", "udHeight", Qt::Vertical, 3, edtHeight, udHeight);
  rb_Mm = Named(new QRadioButton(QStringLiteral("mm")), "rb_Mm");
  rb_Inch = Named(new QRadioButton(QStringLiteral("inch")), "rb_Inch");
  grid->addWidget(rb_Mm, 0, 3);
  grid->addWidget(rb_Inch, 1, 3);
  cb_CenterHorizontally = Named(new QCheckBox(QStringLiteral("Center Horizontally")), "cb_CenterHorizontally");
  cb_CenterVertically = Named(new QCheckBox(QStringLiteral("Center Vertically")), "cb_CenterVertically");
  cb_KeepAspectRatio = Named(new QCheckBox(QStringLiteral("Keep Aspect Ratio")), "cb_KeepAspectRatio");
  cb_FitToPage = Named(new QCheckBox(QStringLiteral("Fit To Page")), "cb_FitToPage");
  cb_1to1 = Named(new QCheckBox(QStringLiteral("Print 1 to 1")), "cb_1to1");
  // Rows 0 to 3 hold the boxes, so the check boxes start at row 4 and span the four columns, units
  // included.
  int row = 4;
  for (QCheckBox* c : {cb_CenterHorizontally, cb_CenterVertically, cb_KeepAspectRatio, cb_FitToPage, cb_1to1})
    grid->addWidget(c, row++, 0, 1, 4);

  auto* active = Named(new QGroupBox(QStringLiteral("Active Image")), "gbActiveImage");
  auto* activeBox = new QGridLayout(active);
  cmb_Images = Named(new QComboBox, "cmb_Images");
  btImageDelete = Named(new QPushButton(QStringLiteral("Delete")), "btImageDelete");
  btImageDelete->setToolTip(QStringLiteral("Delete active image"));
  lb_ImageResolution = Named(new QLabel, "lb_ImageResolution");
  lb_ImageSize = Named(new QLabel, "lb_ImageSize");
  lb_PrintedResolution = Named(new QLabel, "lb_PrintedResolution");
  activeBox->addWidget(cmb_Images, 0, 0);
  activeBox->addWidget(btImageDelete, 0, 1);
  activeBox->addWidget(lb_ImageResolution, 1, 0, 1, 2);
  activeBox->addWidget(lb_ImageSize, 2, 0, 1, 2);
  activeBox->addWidget(lb_PrintedResolution, 3, 0, 1, 2);

  auto* left = new QVBoxLayout;
  left->addWidget(gbCurrentPrinter);
  left->addWidget(position);
  left->addWidget(active);
  left->addStretch();

  // --- middle: the sheet, its printable area and the four pages -----------
  PagePanel = Named(new QWidget, "PagePanel");
  PagePanel->setFixedSize(kPanelWidth, kPanelHeight);
  // Created before pan_PrintedPage on purpose: later siblings lie on top in Qt, so the printable
  // area covers the paper and not the other way round.
  auto* paper = Named(new TPaintBox(PagePanel), "pbx_PaperPage");
  paper->OnPaint = [this](QPainter& p) { PaintPaperPage(p); };
  pbx_PaperPage = paper;
  pan_PrintedPage = Named(new QWidget(PagePanel), "pan_PrintedPage");
  pan_PrintedPage->setAutoFillBackground(true);
  QPalette white = pan_PrintedPage->palette();
  white.setColor(QPalette::Window, Qt::white);
  pan_PrintedPage->setPalette(white);
  // As a child of pan_PrintedPage this box counts its pixels from the corner of the printable
  // area, and so do the mouse positions given to HitTest. It paints no background; the white comes
  // from the panel's palette.
  auto* printed = Named(new TPaintBox(pan_PrintedPage), "pbx_PrintedPage");
  printed->OnPaint = [this](QPainter& p) { PaintPrintedPage(p); };
  printed->OnDown = [this](int x, int y) { PrintedPageMouseDown(x, y); };
  printed->OnMove = [this](int x, int y) { PrintedPageMouseMove(x, y); };
  printed->OnUp = [this](int x, int y) { PrintedPageMouseUp(x, y); };
  pbx_PrintedPage = printed;
  PageControl = Named(new QTabBar, "PageControl");
  // The tab index, 0 to 3, is the page number stored with the recorded areas; the caption is one
  // higher.
  for (int i = 1; i <= 4; ++i) PageControl->addTab(QStringLiteral("Page %1").arg(i));
  btClear = Named(new QPushButton(QStringLiteral("Clear")), "btClear");
  btClear->setToolTip(QStringLiteral("Clear active page"));
  auto* middle = new QVBoxLayout;
  middle->addWidget(PageControl);
  middle->addWidget(PagePanel);
  auto* clearRow = new QHBoxLayout;
  clearRow->addStretch();
  clearRow->addWidget(btClear);
  middle->addLayout(clearRow);
  middle->addStretch();

  // --- right: title, copies and the buttons --------------------------------
  auto* title = Named(new QGroupBox(QStringLiteral("Title")), "gbTitle");
  auto* titleBox = new QGridLayout(title);
  edtTitle = Named(new QLineEdit, "edtTitle");
  btFont = Named(new QPushButton(QStringLiteral("Font")), "btFont");
  lbFont = Named(new QLabel, "lbFont");
  titleBox->addWidget(edtTitle, 0, 0, 1, 2);
  titleBox->addWidget(btFont, 1, 0);
  titleBox->addWidget(lbFont, 1, 1);
  auto* copies = Named(new QGroupBox(QStringLiteral("Copies")), "gbCopies");
  auto* copiesBox = new QHBoxLayout(copies);
  edtCopies = Named(new QLineEdit, "edtCopies");
  edtCopies->setFixedWidth(70);
  udCopies = Named(new TUpDown, "udCopies");
  udCopies->SetRange(MinCopies, MaxCopies);
  copiesBox->addWidget(edtCopies);
  copiesBox->addWidget(udCopies);
  copiesBox->addStretch();
  btStart = Named(new QPushButton(QStringLiteral("Start")), "btStart");
  btStart->setDefault(true);
  btHelp = Named(new QPushButton(QStringLiteral("Help")), "btHelp");
  btCancel = Named(new QPushButton(QStringLiteral("Cancel")), "btCancel");
  btPrinterSetup = Named(new QPushButton(QStringLiteral("Printer setup")), "btPrinterSetup");
  auto* right = new QVBoxLayout;
  right->addWidget(title);
  right->addWidget(copies);
  for (QPushButton* b : {btStart, btHelp, btCancel, btPrinterSetup}) right->addWidget(b);
  right->addStretch();

  auto* columns = new QHBoxLayout(this);
  columns->addLayout(left);
  columns->addLayout(middle);
  columns->addLayout(right);

  // --- behaviour -------------------------------------------------------------
  for (TBox b : {TBox::Top, TBox::Left, TBox::Width, TBox::Height}) ConnectBox(b);
  connect(rb_Mm, &QRadioButton::clicked, this, [this] { SetUnits(umMillimetres); });
  connect(rb_Inch, &QRadioButton::clicked, this, [this] { SetUnits(umInches); });
  // `clicked` comes from the user and not from setChecked, so ShowCheck and ShowUnits can set the
  // buttons without calling back into the editor, which the view's contract forbids.
  for (TCheck c : {TCheck::CenterHorizontally, TCheck::CenterVertically, TCheck::KeepAspectRatio, TCheck::FitToPage,
                   TCheck::OneToOne})
    connect(Check(c), &QCheckBox::clicked, this, [this, c](bool checked) { editor_.CheckClicked(c, checked); });
  // `activated` is sent for the user's choice alone. With currentIndexChanged, FillCombo would
  // start this handler again while it rebuilds the list.
  connect(cmb_Images, &QComboBox::activated, this, &TPrintForm::cmb_ImagesChange);
  connect(btImageDelete, &QPushButton::clicked, this, &TPrintForm::btImageDeleteClick);
  connect(PageControl, &QTabBar::currentChanged, this, [this] { Repaint(); });
  connect(btClear, &QPushButton::clicked, this, &TPrintForm::btClearClick);
  connect(btFont, &QPushButton::clicked, this, &TPrintForm::btFontClick);
  connect(edtTitle, &QLineEdit::textChanged, this, &TPrintForm::edtTitleChange);
  connect(edtCopies, &QLineEdit::textChanged, this, &TPrintForm::edtCopiesChange);
  // The click just writes the text; edtCopiesChange then reads it and sets the spin, so typing and
  // clicking take the same way.
  connect(udCopies, &TUpDown::Clicked, this, [this](int p) { edtCopies->setText(QString::number(p)); });
  connect(btStart, &QPushButton::clicked, this, &TPrintForm::btStartClick);
  connect(btHelp, &QPushButton::clicked, this, [this] {
    if (showHelp_) showHelp_(1);
  });
  BindHelpKey(*this, *btHelp);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btPrinterSetup, &QPushButton::clicked, this, &TPrintForm::btPrinterSetupClick);

  // --- creation ------------------------------------------------------------
  QFont font = TitleFontFromConfig(config_);
  titlePitch_ = config_.PrintFontPitch;
  titleCharset_ = config_.PrintFontCharset;
  titleColor_ = config_.PrintFontColor;
  // Has to be set before ReadPrinter, which passes titleFont_ on to SetTitleFont.
  titleFont_ = font;
  editor_.SetUnits(UnitsFromConfig(config_.PrintUnits));
  ReadPrinter();
  // The spin is set before the text, because setText runs edtCopiesChange at once and that hands
  // the spin's position to CopiesReplacement. The clamp brings a stored number outside the limits
  // back into range.
  udCopies->SetPosition(std::clamp(config_.PrintCopies, MinCopies, MaxCopies));
  edtCopies->setText(QString::number(udCopies->Position()));
  SetTitleFont(titleFont_);
  LoadPageFilling(*fillings_, pageFillingPath_);
}

// QDialog's destructor hides the dialog, and the box that holds the focus
// then reports editingFinished; by that time editor_ is gone. Nothing the
// children send may reach this form while its bases are torn down.
TPrintForm::~TPrintForm() {
  // The search goes through all levels, since most widgets are children of group boxes. The
  // lambdas were connected with this form as their context object, so they are cut off as well.
  for (QObject* child : findChildren<QObject*>()) disconnect(child, nullptr, this, nullptr);
}

// Callers use the result of Edit, Spin and Check without testing it, so a new enum value needs its
// case in the matching switch.
QLineEdit* TPrintForm::Edit(TBox b) const {
  switch (b) {
    case TBox::Top: return edtTop;
    case TBox::Left: return edtLeft;
    case TBox::Width: return edtWidth;
    case TBox::Height: return edtHeight;
  }
  return nullptr;
}

TUpDown* TPrintForm::Spin(TBox b) const {
  switch (b) {
    case TBox::Top: return udTop;
    case TBox::Left: return udLeft;
    case TBox::Width: return udWidth;
    case TBox::Height: return udHeight;
  }
  return nullptr;
}

QCheckBox* TPrintForm::Check(TCheck c) const {
  switch (c) {
    case TCheck::CenterHorizontally: return cb_CenterHorizontally;
    case TCheck::CenterVertically: return cb_CenterVertically;
    case TCheck::KeepAspectRatio: return cb_KeepAspectRatio;
    case TCheck::FitToPage: return cb_FitToPage;
    case TCheck::OneToOne: return cb_1to1;
  }
  return nullptr;
}

void TPrintForm::ConnectBox(TBox b) {
  QLineEdit* edit = Edit(b);
  // textEdited reports typing but not setText, so the text written by ShowBox does not come back
  // here as input.
  connect(edit, &QLineEdit::textEdited, this, [this, b](const QString& text) {
    if (!editor_.BoxTextChanged(b, text.toStdString())) Beep();
  });
  // Leaving the box or Enter: the image takes the stored value.
  connect(edit, &QLineEdit::editingFinished, this, [this, b] { editor_.BoxCommitted(b); });
  connect(Spin(b), &TUpDown::Clicked, this, [this, b](int position) {
    if (b == TBox::Top) {
      // The upper arrow moves the picture up: the spin counts downward.
      const int previous = SpinPosition(editor_.Value(b), editor_.Factor());
      // Mirrors the step around the old position: at 50 the upper arrow gives 51, and 2 * 50 - 51
      // = 49. The old position is derived from the editor's value, which has not changed yet; the
      // spin itself has already moved.
      position = std::clamp(2 * previous - position, udTop->Min(), udTop->Max());
      // Puts the spin on the mirrored position too, or the next click would start from the wrong
      // side.
      udTop->SetPosition(position);
    }
    editor_.SpinClicked(b, position);
  });
}

// --- the view --------------------------------------------------------------

void TPrintForm::ShowBox(TBox box, long double value, int32_t spinPosition) {
  QLineEdit* edit = Edit(box);
  const QString text = QString::fromStdString(FormatTwoDecimals(static_cast<double>(value))).trimmed();
  // Equal text is left alone, because setText would move the cursor to the end and drop the undo
  // history.
  if (edit->text() != text) edit->setText(text);
  Spin(box)->SetPosition(spinPosition);
}
void TPrintForm::ShowSpin(TBox box, int32_t spinPosition) { Spin(box)->SetPosition(spinPosition); }
void TPrintForm::SetBoxRange(TBox box, TSpinRange range) { Spin(box)->SetRange(range.Min, range.Max); }
void TPrintForm::EnableBox(TBox box, bool enabled) {
  Edit(box)->setEnabled(enabled);
  Spin(box)->setEnabled(enabled);
}
void TPrintForm::ShowCheck(TCheck check, bool checked) { Check(check)->setChecked(checked); }
// Both radio buttons share one parent and exclude each other, so checking one clears the other.
void TPrintForm::ShowUnits(int units, const std::string& pageSizeText) {
  (units == umInches ? rb_Inch : rb_Mm)->setChecked(true);
  lb_PageSize->setText(QString::fromStdString(pageSizeText));
}
void TPrintForm::ShowImageInfo(const std::string& sizeText, const std::string& resolutionText) {
  lb_ImageSize->setText(QString::fromStdString(sizeText));
  lb_ImageResolution->setText(QString::fromStdString(resolutionText));
}
void TPrintForm::ShowTitle(const std::string& title) {
  const QString text = QString::fromStdString(title);
  if (edtTitle->text() != text) {
    // setText sends textChanged immediately. The flag makes edtTitleChange return, so the title is
    // not sent back to the editor from within its own view call; titleLength_ is set here because
    // that early return skips it.
    updating_ = true;
    edtTitle->setText(text);
    titleLength_ = static_cast<size_t>(text.size());
    updating_ = false;
  }
}
// Schedules both paint boxes and refreshes the resolution label. Without an active image the label
// keeps its last text.
void TPrintForm::Repaint() {
  pbx_PaperPage->update();
  pbx_PrintedPage->update();
  // Every change of the layout comes here: the printed resolution follows.
  if (const TPrintedImage* a = editor_.Active()) {
    const TPixelSize dpi = EffectiveDpi(*a, editor_.Geometry());
    // The weaker axis decides: at 300 x 120 dpi it is 120 that is compared with the limit.
    const bool low = std::min(dpi.Width, dpi.Height) < LowPrintDpi;
    lb_PrintedResolution->setText(QStringLiteral("Printed at %1 x %2 dpi%3")
                                      .arg(dpi.Width)
                                      .arg(dpi.Height)
                                      .arg(low ? QStringLiteral(" (low)") : QString()));
    // The empty style sheet takes the red away again once the resolution is high enough.
    lb_PrintedResolution->setStyleSheet(low ? QStringLiteral("color: #b00000;") : QString());
  }
}

// --- operations --------------------------------------------------------------

void TPrintForm::ReadPrinter() {
  const PrinterGeometry g = printer_.Geometry();
  // Fits the sheet into PagePanel. The same result gives the widget rectangles and the scales for
  // the editor, so the pictures drawn later match the area they are drawn on.
  const TPreviewGeometry p = ComputePreview(g, PagePanel->width(), PagePanel->height(), 0, 0);
  pbx_PaperPage->setGeometry(0, 0, p.PaperWidth, p.PaperHeight);
  pan_PrintedPage->setGeometry(p.PrintedLeft, p.PrintedTop, p.PrintedWidth, p.PrintedHeight);
  pbx_PrintedPage->setGeometry(0, 0, p.PrintedWidth, p.PrintedHeight);
  lbCurrentPrinter->setText(printer_.Name());
  lb_PrinterResolution->setText(QString::fromStdString(ResolutionText(g.DpiX, g.DpiY)));
  editor_.SetPrinter(g, p.ScaleX, p.ScaleY);  // shows the units again
  SetTitleFont(titleFont_);                    // the preview font follows the scale
}

void TPrintForm::SetUnits(int units) { editor_.SetUnits(units); }

void TPrintForm::SetImages(TPrintedImageList* list) {
  editor_.SetImages(list);
  FillCombo();
}

// Rebuilds the list in record order, so a combo index is also a list index and the active image,
// record 0, is the one selected. Call it after anything that reorders or removes records. Delete
// is off for a single image, as the editor keeps the last one.
void TPrintForm::FillCombo() {
  cmb_Images->clear();
  TPrintedImageList* list = editor_.Images();
  if (list)
    for (int i = 0; i < list->Count(); ++i) cmb_Images->addItem(QString::fromStdString(list->Items(i)->Name));
  cmb_Images->setCurrentIndex(list && list->Count() > 0 ? 0 : -1);
  btImageDelete->setEnabled(list && list->Count() > 1);
}

void TPrintForm::cmb_ImagesChange(int index) {
  // Selecting moves the record to index 0, so the order shown in the combo is out of date until it
  // is refilled.
  editor_.SelectImage(index);
  FillCombo();
}

void TPrintForm::btImageDeleteClick() {
  if (editor_.DeleteActive()) FillCombo();
}

void TPrintForm::btClearClick() {
  // Changes the record in memory; this form writes it to the file in btStartClick, so a Clear
  // followed by Cancel is not saved.
  fillings_->DeletePage(PageControl->currentIndex());
  Repaint();
}

void TPrintForm::SetTitleFont(const QFont& font) {
  titleFont_ = font;
  previewFont_ = font;
  // QFont reports -1 as point size when the font was set in pixels; 8 stands in for it here and in
  // btStartClick.
  const int pointSize = font.pointSize() > 0 ? font.pointSize() : 8;
  const int32_t printerPixels = FontPixelHeight(pointSize, editor_.Geometry().DpiY);
  // The title is measured in printer pixels first and then scaled like the pictures, so it keeps
  // its proportion to them. The height may come with a sign and may shrink to 0, while
  // setPixelSize needs a positive number.
  previewFont_.setPixelSize(std::max(1, std::abs(PreviewFontHeight(printerPixels, editor_.ScaleY()))));
  QFont shown = font;
  // The edit box takes the family and style but keeps its own size, so a large title font does not
  // stretch the dialog.
  shown.setPointSizeF(edtTitle->font().pointSizeF());
  edtTitle->setFont(shown);
  lbFont->setText(QStringLiteral("%1, %2").arg(font.family()).arg(pointSize));
  Repaint();
}

void TPrintForm::btFontClick() {
  QFontDialog dialog(titleFont_, this);
  dialog.setOption(QFontDialog::ScalableFonts);
  if (RunModal(dialog) == QDialog::Accepted) SetTitleFont(dialog.selectedFont());
}

void TPrintForm::btPrinterSetupClick() {
  int copies = udCopies->Position();
  if (!printer_.Setup(this, copies)) return;
  // A number below the minimum is ignored and one above the maximum is cut. Setting the text also
  // moves the spin, through edtCopiesChange.
  if (copies >= MinCopies) edtCopies->setText(QString::number(std::min(copies, MaxCopies)));
  // Another printer or paper may have been chosen, so the preview, scales and labels are all read
  // again.
  ReadPrinter();
}

void TPrintForm::edtCopiesChange() {
  if (auto replacement = CopiesReplacement(edtCopies->text().toStdString(), udCopies->Position())) {
    // This setText calls the method again, and that inner call sets the spin; hence the return
    // right after it.
    edtCopies->setText(QString::fromStdString(*replacement));  // changes again, then stands
    return;
  }
  int copies = 1;
  ParseInteger(edtCopies->text().toStdString(), copies);
  udCopies->SetPosition(copies);
}

void TPrintForm::edtTitleChange(const QString& text) {
  if (updating_) return;
  editor_.SetTitle(text.toStdString());
  titleLength_ = static_cast<size_t>(text.size());
  pbx_PrintedPage->update();
}

// The order matters: the areas are recorded before the file is saved, so that it includes this
// print, and accept comes last, so that the caller finds config_ and appended_ filled in.
void TPrintForm::btStartClick() {
  config_.PrintFontCharset = titleCharset_;
  config_.PrintFontColor = titleColor_;
  std::string name = titleFont_.family().toStdString();
  // The limit counts UTF-8 bytes, not characters.
  if (name.size() > 255) name.resize(255);
  config_.PrintFontName = name;
  // A fixed-pitch font stores 2. For another font a remembered 2 no longer fits and becomes 0,
  // while other values stay: 1 remains 1.
  config_.PrintFontPitch = titleFont_.fixedPitch() ? 2 : (titlePitch_ == 2 ? 0 : titlePitch_);
  config_.PrintFontSize = titleFont_.pointSize() > 0 ? titleFont_.pointSize() : 8;
  config_.PrintFontStyle = static_cast<uint8_t>((titleFont_.bold() ? fsBold : 0) | (titleFont_.italic() ? fsItalic : 0) |
                                                (titleFont_.underline() ? fsUnderline : 0) |
                                                (titleFont_.strikeOut() ? fsStrikeOut : 0));
  config_.PrintCopies = udCopies->Position();
  config_.PrintUnits = static_cast<uint8_t>(editor_.Units());
  // Uses the tab chosen now as the page. The count is kept because the areas are entered before
  // anything has been printed.
  if (editor_.Images()) appended_ = RecordPrintedAreas(*fillings_, *editor_.Images(), PageControl->currentIndex());
  // The sheets' record is a help, not the print: a failure to save it is
  // said, and printing goes on.
  if (!SavePageFilling(*fillings_, pageFillingPath_)) boxes_.ShowWarning(PageFillingSaveFailedText);
  accept();
}

// --- painting and dragging ----------------------------------------------------

void TPrintForm::PaintPaperPage(QPainter& painter) {
  const QRect r = pbx_PaperPage->rect();
  // The hatch brush leaves the gaps between its lines unpainted, so the white has to go down
  // first. The hatching stays visible just around the printable area, which covers the rest.
  painter.fillRect(r, Qt::white);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QBrush(Qt::gray, Qt::BDiagPattern));
  painter.drawRect(r);
}

const QImage& TPrintForm::PreviewPicture(const TPrintedImage& item, int width, int height) {
  // The cache holds one scaled picture per image, found by the image's pointer, and samples again
  // when the size differs. Thus repaints during a drag reuse it. The image must not be null; the
  // caller tests that.
  TPreviewCache& cache = previews_[item.Image];
  if (cache.Width != width || cache.Height != height) {
    cache.Width = width;
    cache.Height = height;
    cache.Picture = SamplePicture(*item.Image, width, height);
  }
  return cache.Picture;
}

void TPrintForm::PaintPrintedPage(QPainter& painter) {
  const PrinterGeometry& g = editor_.Geometry();
  const long double sx = editor_.ScaleX(), sy = editor_.ScaleY();
  const TPrintedImageList* list = editor_.Images();
  painter.setFont(previewFont_);
  if (list) {
    // Goes from last to first, so that the active image, record 0, is painted on top of the
    // others.
    for (int i = list->Count() - 1; i >= 0; --i) {
      const TPrintedImage& item = *list->Items(i);
      const TRect r = ImagePreviewRect(item, g, sx, sy);
      const QRect rect(r.Left, r.Top, r.Width(), r.Height());
      // Without an image or with an empty rectangle just the picture is left out; frame and title
      // are still drawn.
      if (item.Image && !rect.isEmpty()) painter.drawImage(rect.topLeft(), PreviewPicture(item, rect.width(), rect.height()));
      if (i == 0) {
        painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // Puts the frame just outside the picture. For pixels 10 to 29 the rectangle starts at 9
        // and is 21 wide, and drawRect with a one-pixel pen draws its far line at 9 + 21 = 30.
        painter.drawRect(rect.adjusted(-1, -1, 0, 0));
      }
      if (!item.Title.empty()) {
        const QString text = QString::fromStdString(item.Title);
        const QFontMetrics m(previewFont_);
        const int tw = m.horizontalAdvance(text);
        painter.setBackgroundMode(Qt::OpaqueMode);
        painter.setBackground(Qt::white);
        painter.setPen(FromColorRef(TitleColor(titleColor_)));
        // Centres the title below the picture: with left 10, width 100 and a text 40 wide it
        // starts at 10 + 30 = 40. A text wider than the picture sticks out on both sides.
        painter.drawText(QRect(rect.left() + (rect.width() - tw) / 2, rect.bottom() + 1, tw, m.height()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
        // Has to be reset, or the dotted lines drawn later would get white between their dots.
        painter.setBackgroundMode(Qt::TransparentMode);
      }
    }
  }
  painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
  painter.setBrush(Qt::NoBrush);
  for (int i = 0; i < fillings_->Count(); ++i) {
    const TFilledArea& a = *fillings_->Items(i);
    if (a.Page != PageControl->currentIndex()) continue;
    const TRect r = AreaPreviewRect(a.Left, a.Top, a.Right, a.Bottom, g, sx, sy);
    // QRect's corner points are inclusive, hence the -1. An area from 10 to 30 becomes 20 wide,
    // and drawRect then puts its lines on 10 and 30.
    painter.drawRect(QRect(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1)));
  }
  // Painted last, so the drag frame lies above pictures and areas.
  DragTool.Paint(painter);
}

void TPrintForm::PrintedPageMouseDown(int x, int y) {
  const int index = editor_.HitTest(x, y);
  if (index < 0) return;
  if (index > 0) {
    // Afterwards the record that was hit is at index 0, so Active() below returns it in both
    // cases.
    editor_.SelectImage(index);
    FillCombo();
  }
  const TRect r = ImagePreviewRect(*editor_.Active(), editor_.Geometry(), editor_.ScaleX(), editor_.ScaleY());
  // Starts one pixel inside the picture: left 10 and width 20 give a frame from 11, 19 wide. The
  // lower bound of 1 keeps a tiny picture from giving an empty frame.
  DragTool.Frame = QRect(r.Left + 1, r.Top + 1, std::max(1, r.Width() - 1), std::max(1, r.Height() - 1));
  DragTool.PenWidth = 2;
  DragTool.BeginDraw(pbx_PrintedPage, x, y);
  // Set only after a hit; moves and releases that follow a press on empty paper are ignored.
  Dragging = true;
}

void TPrintForm::PrintedPageMouseMove(int x, int y) {
  if (!Dragging) return;
  // The pointer stays on the printable area while it drags.
  const QRect area = pbx_PrintedPage->rect();
  // right() and bottom() are the last pixels inside: on an area 200 wide, x = 250 becomes 199.
  DragTool.MoveTo(std::clamp(x, area.left(), area.right()), std::clamp(y, area.top(), area.bottom()));
}

void TPrintForm::PrintedPageMouseUp(int x, int y) {
  if (!Dragging) return;
  // Takes in the release point, which may differ from the last move, so that LastOffset covers the
  // whole drag.
  PrintedPageMouseMove(x, y);
  DragTool.EndDraw();
  Dragging = false;
  // The offset is in preview pixels; the editor turns it into a position. Until now the drag moved
  // just the frame, not the record.
  editor_.DragEnded(DragTool.LastOffset.x(), DragTool.LastOffset.y());
  FillCombo();
}
