/*
 * Shows a list of reference colours as a row of square cells, with scrolling, moving, adding,
 * editing, deleting, opening and saving. The collection_ object holds the state and decides what
 * is allowed; the strip turns user input into calls on it and then runs UpdateView to bring the
 * controls back in line. The inner TPaletteBox merely passes painting and mouse input to the
 * strip. File and colour dialogs run through AskFileName and RunEditor, which are replaceable
 * functions. Callbacks such as OnOpened are optional and tested before use.
 */
#include "correction/ui/CollectionStrip.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <qdrawutil.h>

#include "base/ui/ModalRunner.h"
#include "correction/ui/ColSelect.h"
#include "base/ui/UpDown.h"

// Holds no state but the strip it reports to. In a double click Qt delivers the first press as an
// ordinary press, so the cell under the mouse has been clicked before BoxDoubleClicked runs.
class TPaletteBox : public QWidget {
 public:
  explicit TPaletteBox(TCollectionStrip* strip) : QWidget(strip), strip_(strip) {
    // The height decides the size of the cells: CellSide takes it as the side of a square, and the
    // minimum width leaves room for four of them.
    setFixedHeight(28);
    setMinimumWidth(28 * 4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setContextMenuPolicy(Qt::CustomContextMenu);
  }

 protected:
  void paintEvent(QPaintEvent*) override { strip_->PaintCells(this); }
  void mousePressEvent(QMouseEvent* e) override { strip_->BoxPressed(e->position().toPoint(), e->button()); }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) strip_->BoxDoubleClicked();
  }

 private:
  TCollectionStrip* strip_;
};

namespace {

// Bytes that do not survive decoding and encoding as UTF-8 are invalid there and are read as
// Latin-1, in which each byte is one character.
QString FromBytes(const std::string& s) {
  const QByteArray bytes = QByteArray::fromStdString(s);
  QString text = QString::fromUtf8(bytes);
  return text.toUtf8() == bytes ? text : QString::fromLatin1(bytes);
}

// 8 x 8 tile: button face, with highlight where row and column have the
// same parity.
QPixmap CheckerTile(const QPalette& palette) {
  QImage tile(8, 8, QImage::Format_RGB32);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      tile.setPixel(x, y, ((x ^ y) & 1) == 0 ? palette.color(QPalette::Light).rgb() : palette.color(QPalette::Button).rgb());
  return QPixmap::fromImage(tile);
}

}  // namespace

TCollectionStrip::TCollectionStrip(TRefColorList& list, std::string& fileName, bool& modified,
                                   TProgramConfiguration& config, TMessageBoxes& boxes, std::string collectionFolder,
                                   QWidget* parent)
    : QWidget(parent), collection_(list, fileName, modified, config, boxes),
      collectionFolder_(std::move(collectionFolder)) {
  setObjectName(QStringLiteral("CollectionStrip"));
  PaletteBox = new TPaletteBox(this);
  PaletteScrollBar = new QScrollBar(Qt::Horizontal, this);
  PaletteScrollBar->setToolTip(QStringLiteral("Scroll colors"));
  udMoveColor = new TUpDown(Qt::Horizontal, this);
  udMoveColor->setToolTip(QStringLiteral("Move color"));
  lblRGB = new QLabel(this);
  lblComment = new QLabel(this);

  PopupMenu = new QMenu(this);
  mnAddCollection = PopupMenu->addAction(QStringLiteral("Add"));
  mnEditCollection = PopupMenu->addAction(QStringLiteral("Edit"));
  mnDeleteCollection = PopupMenu->addAction(QStringLiteral("Delete"));

  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setHorizontalSpacing(4);
  layout->setVerticalSpacing(1);
  layout->addWidget(PaletteBox, 0, 0, 1, 3);
  layout->addWidget(PaletteScrollBar, 1, 0, 1, 2);
  layout->addWidget(udMoveColor, 1, 2);
  layout->addWidget(lblRGB, 2, 0);
  layout->addWidget(lblComment, 2, 1, 1, 2);
  layout->setColumnStretch(1, 1);
  layout->setRowStretch(3, 1);

  // Scrolling changes only which cells are painted, so a repaint is enough and UpdateView is not
  // needed.
  connect(PaletteScrollBar, &QScrollBar::valueChanged, this, [this](int v) {
    collection_.SetScrollPosition(v);
    PaletteBox->update();
  });
  connect(udMoveColor, &TUpDown::Clicked, this, &TCollectionStrip::udMoveColorClick);
  connect(PaletteBox, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenu->popup(PaletteBox->mapToGlobal(p)); });
  connect(mnAddCollection, &QAction::triggered, this, &TCollectionStrip::mnAddCollectionClick);
  connect(mnEditCollection, &QAction::triggered, this, &TCollectionStrip::mnEditCollectionClick);
  connect(mnDeleteCollection, &QAction::triggered, this, &TCollectionStrip::mnDeleteCollectionClick);

  // An empty string means that the user cancelled, and the callers return on it without touching
  // the collection.
  AskFileName = [this](bool save) {
    const QString folder = QString::fromStdString(collectionFolder_);
    const QString filter = QStringLiteral("Collection (*.col)");
    QFileDialog dialog(this, save ? QStringLiteral("Save Collection") : QStringLiteral("Open Collection"), folder,
                       filter);
    dialog.setDefaultSuffix(QStringLiteral("col"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
    return dialog.selectedFiles().first().toStdString();
  };
  RunEditor = [](TfrmColor& editor) { return RunModal(editor) == QDialog::Accepted; };

  Refresh();
}

// The lower limit of 1 protects the divisions by this value in UpdateView and BoxPressed when the
// box has no height.
int TCollectionStrip::CellSide() const { return std::max(PaletteBox->contentsRect().height(), 1); }

// The number of cells that fit depends on the width, so the scroll range has to be worked out
// again.
void TCollectionStrip::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  UpdateView();
}

void TCollectionStrip::Refresh() { UpdateView(); }

void TCollectionStrip::UpdateView() {
  // The visible count is passed on first, before the scroll values are read back below. A box 300
  // pixels wide with a side of 28 shows 300 / 28 = 10 whole cells; the remaining 20 pixels stay
  // empty.
  collection_.SetVisibleCells(PaletteBox->contentsRect().width() / CellSide());
  {
    // setRange can pull the bar's old value into a smaller range and emit valueChanged. Without
    // the blocker that clamped value would overwrite the collection's scroll position before it is
    // read for setValue.
    const QSignalBlocker block(PaletteScrollBar);
    PaletteScrollBar->setRange(0, collection_.ScrollMax());
    PaletteScrollBar->setPageStep(std::max(collection_.VisibleCells(), 1));
    PaletteScrollBar->setValue(collection_.ScrollPosition());
    PaletteScrollBar->setEnabled(collection_.ScrollMax() != 0);
  }
  lblRGB->setText(QString::fromStdString(collection_.RGBLabel()));
  // The text is cut after decoding, so the limit of 19 counts characters and a multi-byte UTF-8
  // sequence is not split.
  lblComment->setText(FromBytes(collection_.CommentLabel()).left(19));
  mnEditCollection->setEnabled(collection_.CanEdit());
  mnDeleteCollection->setEnabled(collection_.CanEdit());
  udMoveColor->SetRange(0, collection_.MoveMax());
  udMoveColor->SetPosition(collection_.MovePosition());
  udMoveColor->setEnabled(collection_.MoveEnabled());
  PaletteBox->setToolTip(QString::fromStdString(collection_.Hint()));
  PaletteBox->update();
}

void TCollectionStrip::PaintCells(QWidget* box) {
  QPainter p(box);
  const QPalette& pal = box->palette();
  p.fillRect(box->rect(), pal.color(QPalette::Window));
  const int side = CellSide();
  const TRefColorList& list = collection_.List();
  const int first = collection_.ScrollPosition();
  // With 12 colours, 10 visible cells and first = 5, last is min(11, 14) = 11, so seven cells are
  // drawn. An empty list gives -1 and the loop does not run.
  const int last = std::min(list.Count() - 1, first + collection_.VisibleCells() - 1);
  QBrush checker(CheckerTile(pal));
  for (int i = first; i <= last; ++i) {
    const TRefColor* c = list.Items(i);
    const bool selected = c->Selected != 0;
    // With a side of 28, the button's edge takes 2 pixels on each side and the second inset
    // another 2, leaving a colour field of 20 by 20. A selected cell shows the checker pattern in
    // the ring between them, and its field moves one pixel right and down to look pressed.
    QRect r(side * (i - first), 0, side, side);
    qDrawWinButton(&p, r, pal, selected);
    r.adjust(2, 2, -2, -2);
    if (selected) p.fillRect(r, checker);
    r.adjust(2, 2, -2, -2);
    if (selected) r.translate(1, 1);
    p.fillRect(r, QColor(c->R, c->G, c->B));
  }
}

void TCollectionStrip::BoxPressed(QPoint pos, Qt::MouseButton button) {
  // A negative x is refused because integer division rounds toward zero: -5 / 28 would give 0 and
  // hit the first cell.
  if (button != Qt::LeftButton || pos.x() < 0) return;
  // The index counts from the left edge of the box without the scroll position; x = 60 with a side
  // of 28 gives 2. If ClickCell returns false, neither the view nor the tool changes.
  if (!collection_.ClickCell(pos.x() / CellSide())) return;
  UpdateView();
  if (OnSelectRegionsTool) OnSelectRegionsTool();
}

// An empty list has nothing to edit, so the double click offers to add a colour.
void TCollectionStrip::BoxDoubleClicked() {
  if (collection_.List().Count() == 0)
    mnAddCollectionClick();
  else
    mnEditCollectionClick();
}

// The recorder is told before the editor opens, so the command is reported even if the user then
// cancels. The editor starts from the collection's current colour with an empty comment.
void TCollectionStrip::mnAddCollectionClick() {
  if (OnRecorderCommand) OnRecorderCommand("Add");
  const uint8_t* current = collection_.CurrentColor();
  TfrmColor editor(current[0], current[1], current[2], std::string(), this);
  editor.setWindowTitle(QStringLiteral("Add color"));
  if (!RunEditor(editor)) return;
  collection_.AddColor(editor.Red(), editor.Green(), editor.Blue(), editor.Comment());
  UpdateView();
}

void TCollectionStrip::mnEditCollectionClick() {
  if (OnRecorderCommand) OnRecorderCommand("Edit");
  // Without a selected colour there is nothing to edit, but the recorder has already been told. c
  // is read only to fill the editor; the change itself goes through EditSelected, so no pointer
  // into the list is used after the dialog has run.
  const TRefColor* c = collection_.List().FindSelected();
  if (!c) return;
  TfrmColor editor(c->R, c->G, c->B, c->Comment, this);
  editor.setWindowTitle(QStringLiteral("Edit color"));
  if (!RunEditor(editor)) return;
  collection_.EditSelected(editor.Red(), editor.Green(), editor.Blue(), editor.Comment());
  UpdateView();
}

// Deletes without asking for confirmation.
void TCollectionStrip::mnDeleteCollectionClick() {
  if (OnRecorderCommand) OnRecorderCommand("Delete");
  collection_.DeleteSelected();
  UpdateView();
}

// UpdateView afterwards hands the collection's own move position back to the up-down, so the
// control follows what the collection did with the request.
void TCollectionStrip::udMoveColorClick(int position) {
  collection_.MoveSelectedTo(position);
  UpdateView();
}

// Red is in the lowest byte, as in a Windows COLORREF: 0x00204080 gives red 0x80, green 0x40 and
// blue 0x20. The casts drop the higher bits.
void TCollectionStrip::AddColorRef(uint32_t colorRef) {
  collection_.AddColor(uint8_t(colorRef), uint8_t(colorRef >> 8), uint8_t(colorRef >> 16), std::string());
  UpdateView();
}

// Unlike the other two ways of opening, this one neither offers to save a modified collection nor
// calls OnOpened.
void TCollectionStrip::LoadConfiguredCollection() {
  collection_.OpenCollection(collection_.Config().Strings.CollectionFile);
  UpdateView();
}

// The offer to save comes before the file is chosen, since opening replaces the collection.
// Declining it, or cancelling the save dialog, still leads on to the open dialog.
void TCollectionStrip::mnOpenCollectionClick() {
  if (collection_.Modified() && collection_.Boxes().AskYesNo("Collection was modified. Save it?"))
    mnSaveCollectionAsClick();
  const std::string name = AskFileName(false);
  if (name.empty()) return;
  collection_.OpenCollection(name);
  UpdateView();
  // Success is read from the collection's file name: OnOpened is called only if that equals the
  // chosen name after the attempt.
  if (OnOpened && collection_.FileName() == name) OnOpened(name);
}

// Does the same as mnOpenCollectionClick for a name already known, and tells the caller whether
// the collection now bears that name. An empty name is still passed to the collection but is
// reported as not opened.
bool TCollectionStrip::OpenCollectionFile(const std::string& name) {
  if (collection_.Modified() && collection_.Boxes().AskYesNo("Collection was modified. Save it?"))
    mnSaveCollectionAsClick();
  collection_.OpenCollection(name);
  UpdateView();
  const bool opened = !name.empty() && collection_.FileName() == name;
  if (opened && OnOpened) OnOpened(name);
  return opened;
}

void TCollectionStrip::mnSaveCollectionAsClick() {
  const std::string name = AskFileName(true);
  if (name.empty()) return;
  collection_.SaveCollection(name);
  UpdateView();
}

// With SaveCollectionOnExit set and a file name known, the collection is saved without a question,
// modified or not. In the remaining cases, such as a new collection without a name, the user is
// asked, and only if it was modified.
void TCollectionStrip::SaveAtExit() {
  if (collection_.Config().SaveCollectionOnExit && !collection_.FileName().empty())
    collection_.SaveCollection(collection_.FileName());
  else if (collection_.Modified() && collection_.Boxes().AskYesNo("Collection was modified. Save it?"))
    mnSaveCollectionAsClick();
}
