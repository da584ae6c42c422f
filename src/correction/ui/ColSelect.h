#pragma once
// TfrmColor: the colour editor of the collection ("Add color", "Edit
// color"). It holds its own red, green and blue and keeps the channel,
// cyan/magenta/yellow and brightness boxes and bars in step.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QWidget;

class TfrmColor : public QDialog {
  Q_OBJECT

 public:
  TfrmColor(uint8_t r, uint8_t g, uint8_t b, const std::string& comment, QWidget* parent = nullptr);

  uint8_t Red() const { return r_; }
  uint8_t Green() const { return g_; }
  uint8_t Blue() const { return b_; }
  std::string Comment() const;

  QWidget* PaintBox;
  QLineEdit* edtR;
  QLineEdit* edtG;
  QLineEdit* edtB;
  QLineEdit* edtC;
  QLineEdit* edtM;
  QLineEdit* edtY;
  QLineEdit* edtBr;
  QScrollBar* ScrollBarR;
  QScrollBar* ScrollBarG;
  QScrollBar* ScrollBarB;
  QScrollBar* ScrollBarC;
  QScrollBar* ScrollBarM;
  QScrollBar* ScrollBarY;
  QScrollBar* ScrollBarBr;
  QPlainTextEdit* Memo;
  QPushButton* btGray;
  QPushButton* btPalette;
  QPushButton* btOK;
  QPushButton* btCancel;

  // The system colour dialog; tests replace it. nullopt: cancelled.
  std::function<std::optional<QColor>(const QColor& initial)> ChooseColor;

 private:
  enum TBox { bxR, bxG, bxB, bxC, bxM, bxY, bxBr };
  // A box's text changed (typed, or set by another control).
  void BoxChanged(TBox box);
  int CheckedValue(QLineEdit* edit);
  void SetText(QLineEdit* edit, int value);
  void SetBar(QScrollBar* bar, int value);
  void btGrayClick();
  void btPaletteClick();

  uint8_t r_ = 0, g_ = 0, b_ = 0;
  // The colour the brightness scales: set by the channels, the CMY boxes,
  // Make Gray and the palette, never by the brightness itself, so that the
  // steps of typing "100" or of moving its bar do not compound.
  uint8_t baseR_ = 0, baseG_ = 0, baseB_ = 0;
  bool scaling_ = false;
  // The comment as stored and as first shown: an untouched memo gives the
  // stored bytes back, whatever their encoding.
  std::string storedComment_;
  QString shownComment_;
  bool latin1Comment_ = false;
};
