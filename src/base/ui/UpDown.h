#pragma once
// TUpDown: a pair of arrow buttons holding a position in a range, like the
// up-down control bound to an edit box. A click moves the position by one
// and reports the new position.
#include <QWidget>

class QToolButton;

class TUpDown : public QWidget {
  Q_OBJECT

 public:
  explicit TUpDown(Qt::Orientation orientation = Qt::Vertical, QWidget* parent = nullptr);

  void SetRange(int min, int max);
  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const { return position_; }
  void SetPosition(int position);  // limited to the range; reports nothing

  QToolButton* UpButton() const { return up_; }      // up, or right when horizontal
  QToolButton* DownButton() const { return down_; }  // down, or left

 signals:
  void Clicked(int position);

 private:
  void Step(int delta);

  QToolButton* up_;
  QToolButton* down_;
  int min_ = 0, max_ = 100, position_ = 0;
};
