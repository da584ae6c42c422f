/*
 * Lets the user mix a colour through linked text boxes and scroll bars, and edit a comment beside
 * it. The text boxes drive everything: a moved bar writes into its box, and the box's textChanged
 * signal reaches BoxChanged, which updates the colour, the opposite box, the bars and the
 * brightness. The chain stops because SetText skips equal text and SetBar blocks the bar's signal.
 * Brightness scales a separately kept base colour, guarded by scaling_. Accepting only closes the
 * dialog; the caller then reads the colour and Comment().
 */
#include "correction/ui/ColSelect.h"

#include <QColorDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "base/EditRules.h"
#include "base/ui/EditBoxes.h"

namespace {

// The paint box: shows the editor's colour.
class TColorBox : public QWidget {
 public:
  // The colour is asked for at every paint and not stored, so calling update() on the box is
  // enough to show a change.
  TColorBox(std::function<QColor()> colour, QWidget* parent) : QWidget(parent), colour_(std::move(colour)) {}

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_()); }

 private:
  std::function<QColor()> colour_;
};

QString FromBytes(const std::string& s) {
  // Comments are byte strings: UTF-8 where they are valid, else Latin-1.
  const QByteArray bytes = QByteArray::fromStdString(s);
  // Invalid UTF-8 shows itself by not surviving the round trip. A lone byte E9 decodes to the
  // replacement character, which encodes as EF BF BD and so differs; the bytes are then read as
  // Latin-1.
  QString text = QString::fromUtf8(bytes);
  return text.toUtf8() == bytes ? text : QString::fromLatin1(bytes);
}

}  // namespace

TfrmColor::TfrmColor(uint8_t r, uint8_t g, uint8_t b, const std::string& comment, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
  setWindowTitle(QStringLiteral("Color"));
  setObjectName(QStringLiteral("frmColor"));

  auto* sunken = new QFrame(this);
  sunken->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  sunken->setLineWidth(2);
  PaintBox = new TColorBox([this] { return QColor(r_, g_, b_); }, sunken);
  auto* sunkenLayout = new QVBoxLayout(sunken);
  sunkenLayout->setContentsMargins(2, 2, 2, 2);
  sunkenLayout->addWidget(PaintBox);
  sunken->setFixedSize(96, 96);

  auto* grid = new QGridLayout;
  grid->setVerticalSpacing(3);
  int row = 0;
  // edit and bar are references to the member pointers, so one call creates both controls and
  // fills the members. row is captured by reference and moves on with each call; the two spacer
  // rows below advance it by hand.
  auto addRow = [&](const char* label, QLineEdit*& edit, QScrollBar*& bar) {
    edit = new QLineEdit(this);
    // Three characters still admit numbers such as 999, so CheckedValue has to test the range as
    // well.
    edit->setMaxLength(3);
    edit->setFixedWidth(40);
    bar = new QScrollBar(Qt::Horizontal, this);
    bar->setRange(0, 255);
    bar->setMinimumWidth(180);
    grid->addWidget(new QLabel(QString::fromLatin1(label), this), row, 0);
    grid->addWidget(edit, row, 1);
    grid->addWidget(bar, row, 2);
    ++row;
  };
  addRow("Red", edtR, ScrollBarR);
  addRow("Green", edtG, ScrollBarG);
  addRow("Blue", edtB, ScrollBarB);
  grid->setRowMinimumHeight(row++, 6);
  addRow("Cyan", edtC, ScrollBarC);
  addRow("Magenta", edtM, ScrollBarM);
  addRow("Yellow", edtY, ScrollBarY);
  grid->setRowMinimumHeight(row++, 6);
  addRow("Brightness", edtBr, ScrollBarBr);

  Memo = new QPlainTextEdit(this);
  Memo->setFixedHeight(60);
  btGray = new QPushButton(QStringLiteral("Make Gray"), this);
  btPalette = new QPushButton(QStringLiteral("System Palette"), this);
  btOK = new QPushButton(QStringLiteral("&OK"), this);
  btCancel = new QPushButton(QStringLiteral("&Cancel"), this);
  btOK->setDefault(true);
  btOK->setAutoDefault(true);
  btCancel->setAutoDefault(false);

  auto* left = new QVBoxLayout;
  left->addWidget(sunken);
  left->addStretch();
  left->addWidget(btGray);
  left->addWidget(btPalette);
  auto* top = new QHBoxLayout;
  top->addLayout(left);
  top->addSpacing(8);
  top->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(new QLabel(QStringLiteral("Commentary"), this));
  layout->addWidget(Memo);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  const std::pair<QLineEdit*, TBox> boxes[] = {{edtR, bxR}, {edtG, bxG}, {edtB, bxB}, {edtC, bxC},
                                               {edtM, bxM}, {edtY, bxY}, {edtBr, bxBr}};
  for (auto [edit, box] : boxes) connect(edit, &QLineEdit::textChanged, this, [this, box = box] { BoxChanged(box); });
  // Moving a bar writes its position into its box, which does the rest.
  const std::pair<QScrollBar*, QLineEdit*> bars[] = {{ScrollBarR, edtR}, {ScrollBarG, edtG}, {ScrollBarB, edtB},
                                                     {ScrollBarC, edtC}, {ScrollBarM, edtM}, {ScrollBarY, edtY},
                                                     {ScrollBarBr, edtBr}};
  for (auto [bar, edit] : bars)
    connect(bar, &QScrollBar::valueChanged, this, [this, edit = edit](int v) {
      SetText(edit, v);
      PaintBox->update();
    });
  connect(btGray, &QPushButton::clicked, this, &TfrmColor::btGrayClick);
  connect(btPalette, &QPushButton::clicked, this, &TfrmColor::btPaletteClick);
  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

  ChooseColor = [this](const QColor& initial) -> std::optional<QColor> {
    const QColor c = QColorDialog::getColor(initial, this);
    if (!c.isValid()) return std::nullopt;
    return c;
  };

  // Setting the bars fills the boxes; a bar already at the value is not
  // moved, so each box is written once more here.
  r_ = r, g_ = g, b_ = b;
  // All three channels and the base are set before the first SetText, because that call runs
  // BoxChanged at once, which copies the three channels into the base and takes their maximum as
  // brightness. The boxes start empty, so even a channel of 0 counts as a new text and fills its
  // opposite box with 255.
  baseR_ = r, baseG_ = g, baseB_ = b;
  SetText(edtR, r);
  SetText(edtG, g);
  SetText(edtB, b);
  const QString text = FromBytes(comment);
  // True when the text does not encode back to the given bytes, which means FromBytes fell back to
  // Latin-1. Comment() uses it to keep an edited comment in the same encoding.
  latin1Comment_ = text.toUtf8() != QByteArray::fromStdString(comment);
  Memo->setPlainText(text);
  storedComment_ = comment;
  // Read back from the memo and not taken from text, because the memo turns CR LF into LF;
  // comparing with the original text would make an untouched comment look edited.
  shownComment_ = Memo->toPlainText();
}

// Comparing with the text first shown decides whether the stored bytes are returned as they were.
// An edited comment is encoded anew: a Latin-1 one that gains a character above 255, such as the
// euro sign, changes to UTF-8 as a whole.
std::string TfrmColor::Comment() const {
  QString text = Memo->toPlainText();
  if (text == shownComment_) return storedComment_;
  // The memo's lines are stored separated by CR LF; a comment that came as
  // 8-bit bytes stays 8-bit while every character fits.
  text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  if (latin1Comment_) {
    bool fits = true;
    for (QChar c : text) fits = fits && c.unicode() < 256;
    if (fits) return text.toLatin1().toStdString();
  }
  return text.toStdString();
}

// Gives the box's number, or 255 after a beep if the text is not an integer from 0 to 255. For
// instance, 300 becomes 255, and the box is rewritten so that it agrees with the value returned.
int TfrmColor::CheckedValue(QLineEdit* edit) {
  int v = 0;
  if (!ParseInteger(edit->text().toStdString(), v) || v < 0 || v > 255) {
    Beep();
    v = 255;
    const QSignalBlocker block(edit);  // the box now reads "255"; it was handled here
    edit->setText(QStringLiteral("255"));
  }
  return v;
}

// The comparison ends the mutual updates. Red 200 writes 55 into Cyan, Cyan writes 255 - 55 = 200
// back into Red, and as Red already reads "200" nothing more happens.
void TfrmColor::SetText(QLineEdit* edit, int value) {
  const QString text = QString::number(value);
  if (edit->text() != text) edit->setText(text);
}

// Blocking the signal keeps a bar that merely follows from writing into its box and starting
// another round.
void TfrmColor::SetBar(QScrollBar* bar, int value) {
  const QSignalBlocker block(bar);
  bar->setValue(value);
}

void TfrmColor::BoxChanged(TBox box) {
  switch (box) {
    case bxR:
    case bxG:
    case bxB: {
      QLineEdit* edit = box == bxR ? edtR : box == bxG ? edtG : edtB;
      const int v = CheckedValue(edit);
      (box == bxR ? r_ : box == bxG ? g_ : b_) = static_cast<uint8_t>(v);
      // Changes made by the brightness branch arrive here too, with scaling_ set. They must leave
      // the base alone, or each brightness step would scale an already rounded colour.
      if (!scaling_) baseR_ = r_, baseG_ = g_, baseB_ = b_;
      SetBar(box == bxR ? ScrollBarR : box == bxG ? ScrollBarG : ScrollBarB, v);
      QLineEdit* opposite = box == bxR ? edtC : box == bxG ? edtM : edtY;
      SetText(opposite, 255 - v);
      SetBar(box == bxR ? ScrollBarC : box == bxG ? ScrollBarM : ScrollBarY, 255 - v);
      const int brightness = std::max({r_, g_, b_});
      SetBar(ScrollBarBr, brightness);
      const QSignalBlocker block(edtBr);  // showing the brightness must not rescale the channels
      edtBr->setText(QString::number(brightness));
      break;
    }
    // These boxes hold no state of their own. Writing 255 - v into the opposite channel box runs
    // the channel branch above, which stores the colour, the base and the brightness.
    case bxC:
    case bxM:
    case bxY: {
      QLineEdit* edit = box == bxC ? edtC : box == bxM ? edtM : edtY;
      const int v = CheckedValue(edit);
      SetBar(box == bxC ? ScrollBarC : box == bxM ? ScrollBarM : ScrollBarY, v);
      SetText(box == bxC ? edtR : box == bxM ? edtG : edtB, 255 - v);
      break;
    }
    case bxBr: {
      const int v = CheckedValue(edtBr);
      // Scales the base so that its largest channel becomes v. With base (200, 100, 50) and v =
      // 60, m is 200 and the result is (60, 30, 15). A black base has no proportions to keep and
      // would divide by zero, so it gives the gray (v, v, v).
      const int m = std::max({baseR_, baseG_, baseB_});
      int r = v, g = v, b = v;
      if (m != 0) {
        r = static_cast<int>(std::nearbyint(baseR_ * static_cast<double>(v) / m));
        g = static_cast<int>(std::nearbyint(baseG_ * static_cast<double>(v) / m));
        b = static_cast<int>(std::nearbyint(baseB_ * static_cast<double>(v) / m));
      }
      // Each SetText below runs the channel branch at once, and that branch rewrites the
      // brightness box from the channels as they stand. Going from (200, 100, 50) to 60, the box
      // reads 100 after red is set, since green is still 100, and 60 after green. The target is
      // therefore kept in v, and bar and box are set from it again at the end.
      scaling_ = true;
      SetText(edtR, r);
      SetText(edtG, g);
      SetText(edtB, b);
      scaling_ = false;
      SetBar(ScrollBarBr, v);
      const QSignalBlocker block(edtBr);
      edtBr->setText(QString::number(v));
      break;
    }
  }
  PaintBox->update();
}

// The maximum is taken before the first write, as r_, g_ and b_ change during the calls. (200,
// 100, 50) becomes (200, 200, 200), so the brightness stays the same while the base becomes gray.
void TfrmColor::btGrayClick() {
  const int m = std::max({r_, g_, b_});
  SetText(edtR, m);
  SetText(edtG, m);
  SetText(edtB, m);
}

// A cancelled dialog returns nullopt and leaves the colour unchanged. Otherwise the bars are moved
// with their signals active, and each valueChanged passes the channel on to its box. A bar already
// in place emits nothing, which is harmless because its box holds the same value.
void TfrmColor::btPaletteClick() {
  if (auto c = ChooseColor(QColor(r_, g_, b_))) {
    ScrollBarR->setValue(c->red());
    ScrollBarG->setValue(c->green());
    ScrollBarB->setValue(c->blue());
  }
}
