// A clickable label with a hand cursor.
#include "app/click_label.h"

#include "app/readable_text.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>

namespace lumora {

namespace {

// What a screen reader is told of a ClickLabel: a link with its text as name, pressed by the
// reader's default action.
class ClickLabelAccessible : public QAccessibleWidget {
public:
  explicit ClickLabelAccessible(ClickLabel *label)
      : QAccessibleWidget(label, QAccessible::Link), label_(label) {}

  QString text(QAccessible::Text kind) const override {
    if (kind != QAccessible::Name) {
      return QAccessibleWidget::text(kind);
    }
    // Not the title of a group around it, which QAccessibleWidget would offer for a name.
    return label_->accessibleName().isEmpty() ? label_->text() : label_->accessibleName();
  }
  QStringList actionNames() const override {
    return QStringList(pressAction()) + QAccessibleWidget::actionNames();
  }
  void doAction(const QString &action) override {
    if (action == pressAction()) {
      emit label_->clicked();
      return;
    }
    QAccessibleWidget::doAction(action);
  }

private:
  ClickLabel *label_;
};

QAccessibleInterface *ClickLabelInterface(const QString &className, QObject *object) {
  if (className == QLatin1String(ClickLabel::staticMetaObject.className())) {
    return new ClickLabelAccessible(static_cast<ClickLabel *>(object));
  }
  return nullptr;
}

// Once, before the first ClickLabel can be asked for.
void InstallAccessibleInterface() {
  [[maybe_unused]] static const bool installed = [] {
    QAccessible::installFactory(ClickLabelInterface);
    return true;
  }();
}

} // namespace

ClickLabel::ClickLabel(QWidget *parent) : QLabel(parent) {
  InstallAccessibleInterface();
  setCursor(Qt::PointingHandCursor);
}

ClickLabel::ClickLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {
  InstallAccessibleInterface();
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

void ClickLabel::SetKeyboardReachable() {
  setFocusPolicy(Qt::StrongFocus);
}

void ClickLabel::ShowAsLink() {
  SetKeyboardReachable();
  QFont underlined = font();
  underlined.setUnderline(true);
  setFont(underlined);
  KeepTextReadable(this, [](const QPalette &palette) { return palette.color(QPalette::Link); });
}

void ClickLabel::keyPressEvent(QKeyEvent *event) {
  if (focusPolicy() != Qt::NoFocus && !event->isAutoRepeat() &&
      (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
       event->key() == Qt::Key_Enter)) {
    event->accept();
    emit clicked();
    return;
  }
  QLabel::keyPressEvent(event);
}

void ClickLabel::paintEvent(QPaintEvent *event) {
  QLabel::paintEvent(event);
  if (hasFocus()) {
    // A dotted frame in the text's own colour, so that the keyboard user sees where Tab went on
    // any background the text reads on (the style's frame can vanish on the band's navy).
    QPainter painter(this);
    painter.setPen(QPen(palette().color(foregroundRole()), 1, Qt::DotLine));
    painter.drawRect(
        contentsRect().adjusted(-2, 0, 1, -1).intersected(rect().adjusted(0, 0, -1, -1)));
  }
}

} // namespace lumora
