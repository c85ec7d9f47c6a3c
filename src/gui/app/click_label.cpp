// A clickable label with a hand cursor.
#include "app/click_label.h"

#include <QMouseEvent>

namespace lumora {

ClickLabel::ClickLabel(QWidget *parent) : QLabel(parent) {
  setCursor(Qt::PointingHandCursor);
}

ClickLabel::ClickLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {
  setCursor(Qt::PointingHandCursor);
}

void ClickLabel::mousePressEvent(QMouseEvent *event) {
  pressed_ = event->button() == Qt::LeftButton;
  QLabel::mousePressEvent(event);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent *event) {
  // A click is a press and a release of the left button over the label.
  const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->pos());
  pressed_ = false;
  QLabel::mouseReleaseEvent(event);
  if (click) {
    emit clicked();
  }
}

} // namespace lumora
