// The shared makers of controls.
#include "app/controls.h"

#include <QLabel>

namespace lumora {

QLabel *PlainLabel(const QString &text, QWidget *parent, bool wrap) {
  auto *label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(wrap);
  return label;
}

} // namespace lumora
