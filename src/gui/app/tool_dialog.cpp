// The modal dialogs' frame: native on Windows, frameless with a drawn caption elsewhere.
#include "app/tool_dialog.h"

#include "app/window_frame.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace lumora {

namespace {

constexpr int kCaptionHeight = 26;
constexpr int kBorder = 1;
const QColor kCaptionColour(0x0d, 0x1b, 0x3e);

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
    colours.setColor(QPalette::Window, kCaptionColour);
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

// The top left corner of a frame of `frameSize` centred on `centre` and wholly within `area`, also
// over a main window that reaches past the screen's edge.
QPoint PlaceWithin(QSize frameSize, QPoint centre, const QRect &area) {
  QRect placed(QPoint(), frameSize);
  placed.moveCenter(centre);
  placed.moveLeft(std::clamp(placed.left(), area.left(),
                             std::max(area.left(), area.right() + 1 - placed.width())));
  placed.moveTop(std::clamp(placed.top(), area.top(),
                            std::max(area.top(), area.bottom() + 1 - placed.height())));
  return placed.topLeft();
}

} // namespace

ToolDialog::ToolDialog(QWidget *parent, const QString &title, QSize designSize)
    : QDialog(parent, NativeFrameWithoutButtons()
                          ? Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          : Qt::Tool | Qt::FramelessWindowHint),
      designSize_(designSize) {
  setWindowTitle(title);
  setModal(true);
  auto *column = new QVBoxLayout(this);
  column->setSpacing(0);
  int margin = 0;
  if (!NativeFrameWithoutButtons()) {
    margin = kBorder;
    caption_ = new CaptionBar(title, this);
    caption_->installEventFilter(this);
    column->addWidget(caption_);
  }
  column->setContentsMargins(margin, margin, margin, margin);
  client_ = new QWidget(this);
  column->addWidget(client_, 1);
}

void ToolDialog::setVisible(bool visible) {
  if (visible && !isVisible()) {
    FitToScreen();
    keepPlace_ = DrawsOwnCaption();
  }
  QDialog::setVisible(visible);
}

void ToolDialog::FitToScreen() {
  // Over the main window where it is shown, on its screen (a dialog opened on a second screen's
  // main window opens there); in the middle of the screen where the main window is not shown.
  const QWidget *owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
  const bool overOwner = owner != nullptr && owner->isVisible() && !owner->isMinimized();
  const QScreen *screen = nullptr;
  if (overOwner) {
    screen = QGuiApplication::screenAt(owner->frameGeometry().center());
  }
  if (screen == nullptr && owner != nullptr) {
    screen = owner->screen();
  }
  if (screen == nullptr) {
    screen = QGuiApplication::primaryScreen();
  }
  if (screen == nullptr) {
    return;
  }
  // The native window is made first: before it exists its frame is not known, and the first
  // showing would sit half a title bar low. Made here, it also learns that it belongs to the
  // main window (a transient of it: no taskbar entry of its own).
  winId();
  if (owner != nullptr && owner->windowHandle() != nullptr) {
    windowHandle()->setTransientParent(owner->windowHandle());
  }
  const QRect available = screen->availableGeometry();
  // The native frame as the system keeps it for this window, known once the window is made.
  QMargins frame;
  if (NativeFrameWithoutButtons()) {
    frame = SystemFrameMargins(*this);
    if (frame.isNull()) {
      frame = QMargins(1, 30, 1, 1); // a Windows tool window's title bar and thin border
    }
  }
  const QSize room = available.size().shrunkBy(frame);
  // The designed size where it fits; narrower and shorter screens get what they have. Where the
  // texts then need more height than there is, the dialog grows wider instead, its wrapped texts
  // taking fewer lines.
  QLayout *column = layout();
  column->activate();
  const QMargins margins = column->contentsMargins();
  const QSize chrome(margins.left() + margins.right(),
                     margins.top() + margins.bottom() + (caption_ != nullptr ? kCaptionHeight : 0));
  QSize size = (designSize_ + chrome).expandedTo(column->totalMinimumSize());
  size = size.boundedTo(room);
  if (column->hasHeightForWidth()) {
    while (column->totalHeightForWidth(size.width()) > room.height() &&
           size.width() < room.width()) {
      size.setWidth(std::min(room.width(), size.width() + 16));
    }
    size.setHeight(
        std::clamp(column->totalHeightForWidth(size.width()), size.height(), room.height()));
  }
  // A fixed size: the window manager offers no resizing or maximizing.
  setFixedSize(size);
  const QPoint centre = overOwner ? owner->frameGeometry().center() : available.center();
  // move() places the frame that Qt knows, which can leave out borders the system keeps.
  const QMargins known = windowHandle()->frameMargins();
  placed_ = PlaceWithin(size.grownBy(frame), centre, available) +
            QPoint(frame.left() - known.left(), frame.top() - known.top());
  move(placed_);
}

void ToolDialog::moveEvent(QMoveEvent *event) {
  QDialog::moveEvent(event);
  // An X11 window manager may place a dialog by a rule of its own as it maps it, although the
  // dialog asked for its place (openbox at times does for a transient whose owner reaches past
  // the screen's edge): the first such move after a showing is undone. A move by the user
  // drags the drawn caption, which ends this.
  if (keepPlace_ && event->spontaneous() && pos() != placed_) {
    keepPlace_ = false;
    move(placed_);
  }
}

bool ToolDialog::eventFilter(QObject *watched, QEvent *event) {
  if (watched == caption_ && event->type() == QEvent::MouseButtonPress) {
    keepPlace_ = false;
  }
  return QDialog::eventFilter(watched, event);
}

void ToolDialog::changeEvent(QEvent *event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange &&
      (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) {
    // Without a taskbar entry of its own, a minimized modal dialog (and the main window that
    // the window manager minimizes with it) could not be brought back, and a maximized or
    // full-screen one would leave its controls in a corner: the state is undone at once.
    QTimer::singleShot(0, this, [this] { UndoWindowState(); });
  }
}

void ToolDialog::UndoWindowState() {
  for (QWidget *w = parentWidget(); w != nullptr; w = w->parentWidget()) {
    QWidget *top = w->window();
    if (top->windowState() & Qt::WindowMinimized) {
      top->setWindowState(top->windowState() & ~Qt::WindowMinimized);
    }
    w = top;
  }
  if (isVisible()) {
    setWindowState(windowState() &
                   ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    raise();
    activateWindow();
  }
}

void ToolDialog::paintEvent(QPaintEvent *event) {
  QDialog::paintEvent(event);
  if (caption_ != nullptr) {
    // The thin border a frameless window needs to stand out from what lies behind it.
    QPainter painter(this);
    painter.setPen(kCaptionColour);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

} // namespace lumora
