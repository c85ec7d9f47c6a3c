// Text colours chosen for the desktop's palette: a label's wished-for colour, made readable against
// the background it stands on, kept so when the palette changes (a light, dark or high-contrast
// theme chosen while Lumora runs).
#pragma once

#include <QColor>
#include <QPalette>

#include <functional>

class QWidget;

namespace lumora {

// The wished-for colour of a text, from the widget's palette (e.g. its link colour) or fixed. It
// must not read the text roles that KeepTextReadable sets (WindowText, Text).
using WishedColour = std::function<QColor(const QPalette &palette)>;

// Gives `widget` the text colour `wished` made readable (ReadableColour, 4.5:1) against its
// palette's `background` role, now and whenever its palette changes. The colour goes into the
// widget's own WindowText and Text roles, which every other role keeps following the palette.
void KeepTextReadable(QWidget *widget, WishedColour wished,
                      QPalette::ColorRole background = QPalette::Window);

} // namespace lumora
