/*
 * Lays out two auto-repeating arrow buttons and turns their clicks into steps of one position that
 * stays within min_ and max_. SetRange and SetPosition change the state without a signal; only
 * Step emits Clicked.
 */
#include "base/ui/UpDown.h"

#include <QBoxLayout>
#include <QToolButton>
#include <algorithm>

TUpDown::TUpDown(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
  up_ = new QToolButton(this);
  down_ = new QToolButton(this);
  const bool vertical = orientation == Qt::Vertical;
  up_->setArrowType(vertical ? Qt::UpArrow : Qt::RightArrow);
  down_->setArrowType(vertical ? Qt::DownArrow : Qt::LeftArrow);
  for (QToolButton* b : {up_, down_}) {
    b->setAutoRepeat(true);
    // A click leaves the keyboard focus where it was, for instance in an edit box.
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(vertical ? QSize(16, 11) : QSize(14, 20));
    b->setIconSize(QSize(7, 7));
  }
  auto* layout = new QBoxLayout(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Horizontal: left arrow first.
  layout->addWidget(vertical ? up_ : down_);
  layout->addWidget(vertical ? down_ : up_);
  connect(up_, &QToolButton::clicked, this, [this] { Step(1); });
  connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

void TUpDown::SetRange(int min, int max) {
  min_ = min;
  // std::clamp needs min not above max, so a reversed range shrinks to its lower end: SetRange(5,
  // 2) gives 5 to 5.
  max_ = std::max(min, max);
  position_ = std::clamp(position_, min_, max_);
}

void TUpDown::SetPosition(int position) { position_ = std::clamp(position, min_, max_); }

void TUpDown::Step(int delta) {
  position_ = std::clamp(position_ + delta, min_, max_);
  // Sent even when the limit held the position back: a step up at 100 of 100 reports 100 again.
  emit Clicked(position_);
}
