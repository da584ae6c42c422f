#pragma once
// The shared rule of the settings edit boxes: parse on every change; text
// that does not parse beeps and keeps the stored value; values are limited
// to the range; the stored value is shown again when the box loses focus.
#include <QObject>
#include <functional>

class QLineEdit;
class TUpDown;

// The beep of a rejected entry. Tests replace it to count beeps.
void Beep();
void SetBeepHandler(std::function<void()> handler);

// An integer box with its up-down control; the up-down's range is the box's
// range and a click writes the position into the box.
class TIntEditRule : public QObject {
  Q_OBJECT

 public:
  TIntEditRule(QLineEdit* edit, TUpDown* upDown, int min, int max, std::function<int()> get,
               std::function<void(int)> set);
  void ShowStored();  // the focus-lost form

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Changed();
  QLineEdit* edit_;
  TUpDown* upDown_;
  int min_, max_;
  std::function<int()> get_;
  std::function<void(int)> set_;
};

// A 0.01..9.99 box with two decimals and its 0..99 up-down (gamma, the
// background coefficient). restoreOnError: text that does not parse is
// replaced by the stored value at once (the gamma box does this).
class TTenthsEditRule : public QObject {
  Q_OBJECT

 public:
  TTenthsEditRule(QLineEdit* edit, TUpDown* upDown, bool restoreOnError, std::function<long double()> get,
                  std::function<void(long double)> set);
  void ShowStored();  // the focus-lost form: "1.00", and the up-down

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Changed();
  QLineEdit* edit_;
  TUpDown* upDown_;
  bool restoreOnError_;
  std::function<long double()> get_;
  std::function<void(long double)> set_;
};
