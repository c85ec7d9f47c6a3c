// The promotion card of the main window's right column: the palette's base colour with a thin
// rounded border, as a text field has, and what Lumora does in a few centred lines.
#pragma once

class QWidget;

namespace lumora {

// The card, named "promotion". Where its size policy ignores its height (the columns side by side)
// it takes the room that is left and asks for none, its lines giving way, the least needed first,
// instead of being cut; otherwise it is as high as all its lines need.
QWidget *MakePromotion(QWidget *parent);

} // namespace lumora
