// Small makers shared by the windows' builders.
#pragma once

#include <QLatin1String>
#include <QString>

class QLabel;
class QWidget;

namespace lumora {

// `widget` with the object name `name`: the windows name their controls by their role, by which
// the window tests find them.
template <typename Widget> Widget *Named(Widget *widget, const char *name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

// A label of plain text (never read as rich text), word-wrapped unless `wrap` is false.
QLabel *PlainLabel(const QString &text, QWidget *parent, bool wrap = true);

} // namespace lumora
