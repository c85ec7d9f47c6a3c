// Keeps a widget's text colour readable on its background through palette changes.
#include "app/readable_text.h"

#include "app/text_colours.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <utility>

namespace lumora {

namespace {

class ReadableTextKeeper : public QObject {
public:
  ReadableTextKeeper(QWidget *widget, WishedColour wished, QPalette::ColorRole background)
      : QObject(widget), widget_(widget), wished_(std::move(wished)), background_(background) {
    widget->installEventFilter(this);
    Apply();
  }

  bool eventFilter(QObject *watched, QEvent *event) override {
    // The palette has been resolved anew (the application's changed, or a parent's): the colour
    // follows. Setting it sends one more change, which finds the colour in place and stops.
    if (watched == widget_ && event->type() == QEvent::PaletteChange) {
      Apply();
    }
    return false;
  }

private:
  void Apply() {
    QPalette palette = widget_->palette();
    const QColor colour = ReadableColour(wished_(palette), palette.color(background_));
    if (palette.color(QPalette::WindowText) == colour && palette.color(QPalette::Text) == colour) {
      return;
    }
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget_->setPalette(palette);
  }

  QWidget *widget_;
  WishedColour wished_;
  QPalette::ColorRole background_;
};

} // namespace

void KeepTextReadable(QWidget *widget, WishedColour wished, QPalette::ColorRole background) {
  new ReadableTextKeeper(widget, std::move(wished), background);
}

} // namespace lumora
