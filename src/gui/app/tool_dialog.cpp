// The modal dialogs' frame: native on Windows, frameless with a drawn caption elsewhere.
#include "app/tool_dialog.h"

#include "app/guarded.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace lumora {

namespace {

constexpr int kCaptionHeight = 26;
constexpr int kBorder = 1;
const QColor kCaptionColor(0x0d, 0x1b, 0x3e);

// Windows draws a title bar without buttons for a tool window that asks for a title only.
bool NativeFrameWithoutButtons() {
  return QGuiApplication::platformName() == QLatin1String("windows");
}

// The drawn caption: the title, and dragging it moves the window.
class CaptionBar : public QLabel {
public:
  CaptionBar(const QString &title, QWidget *parent) : QLabel(title, parent) {
    setFixedHeight(kCaptionHeight);
    setContentsMargins(10, 0, 10, 0);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setTextFormat(Qt::PlainText);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, kCaptionColor);
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
  }

protected:
  void mousePressEvent(QMouseEvent *event) override {
    if (event->button() != Qt::LeftButton) {
      return;
    }
    // The window manager moves the window where it can; otherwise the drag is followed here.
    QWindow *handle = window()->windowHandle();
    dragging_ = handle == nullptr || !handle->startSystemMove();
    grabOffset_ = event->globalPosition().toPoint() - window()->pos();
  }
  void mouseMoveEvent(QMouseEvent *event) override {
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
      window()->move(event->globalPosition().toPoint() - grabOffset_);
    }
  }
  void mouseReleaseEvent(QMouseEvent *) override { dragging_ = false; }

private:
  bool dragging_ = false;
  QPoint grabOffset_;
};

} // namespace

ToolDialog::ToolDialog(QWidget *parent, const QString &title, QSize clientSize)
    : QDialog(parent, NativeFrameWithoutButtons()
                          ? Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          : Qt::Tool | Qt::FramelessWindowHint) {
  setWindowTitle(title);
  setModal(true);
  auto *column = new QVBoxLayout(this);
  column->setSpacing(0);
  int extraHeight = 0;
  int margin = 0;
  if (!NativeFrameWithoutButtons()) {
    margin = kBorder;
    caption_ = new CaptionBar(title, this);
    column->addWidget(caption_);
    extraHeight = kCaptionHeight;
  }
  column->setContentsMargins(margin, margin, margin, margin);
  client_ = new QWidget(this);
  client_->setFixedSize(clientSize);
  column->addWidget(client_);
  setFixedSize(clientSize.width() + 2 * margin, clientSize.height() + extraHeight + 2 * margin);
}

void ToolDialog::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // A window that comes back from the taskbar, a re-map or a desktop switch is shown by the
  // window system again: that is no new showing, and a run or scan in progress must go on.
  if (event->spontaneous()) {
    return;
  }
  CallGuarded([this] { FormShow(); });
}

void ToolDialog::setVisible(bool visible) {
  if (visible && !isVisible()) {
    CenterOnScreen();
  }
  QDialog::setVisible(visible);
}

void ToolDialog::CenterOnScreen() {
  const QScreen *screen = parentWidget() != nullptr ? parentWidget()->screen() : nullptr;
  if (screen == nullptr) {
    screen = QGuiApplication::primaryScreen();
  }
  if (screen == nullptr) {
    return;
  }
  // The frame's own rectangle, so that a native title bar counts and each showing lands on the
  // same place. The native window is made first: before it exists the frame is not known, and
  // the first showing would sit half a title bar low.
  if (NativeFrameWithoutButtons()) {
    winId();
  }
  QRect frame = frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

void ToolDialog::changeEvent(QEvent *event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
    // Without a taskbar entry of its own, a minimized modal dialog (and the main window that
    // the window manager minimizes with it) could not be brought back: it is restored at once.
    QTimer::singleShot(0, this, [this] { UndoMinimize(); });
  }
}

void ToolDialog::UndoMinimize() {
  for (QWidget *w = parentWidget(); w != nullptr; w = w->parentWidget()) {
    QWidget *top = w->window();
    if (top->windowState() & Qt::WindowMinimized) {
      top->setWindowState(top->windowState() & ~Qt::WindowMinimized);
    }
    w = top;
  }
  if (isVisible()) {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
  }
}

void ToolDialog::paintEvent(QPaintEvent *event) {
  QDialog::paintEvent(event);
  if (caption_ != nullptr) {
    // The thin border a frameless window needs to stand out from what lies behind it.
    QPainter painter(this);
    painter.setPen(kCaptionColor);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

} // namespace lumora
