// The frame of Lumora's modal dialogs (progress window, import wizard): a title, no system menu,
// minimize, maximize or close button, a size that its layout and the screen give it (the designed
// size where the screen has room for it, never more than the screen), centred over the main
// window at each showing and wholly on its screen; never left minimized, maximized or
// full-screen.
#pragma once

#include <QDialog>
#include <QSize>
#include <QString>

class QLabel;

namespace lumora {

class ToolDialog : public QDialog {
  Q_OBJECT
public:
  // `designSize` is the size the controls get where the screen has room for it, below the
  // caption where the dialog draws its own.
  ToolDialog(QWidget *parent, const QString &title, QSize designSize);

  // The parent of the dialog's controls; the subclass gives it its layout.
  QWidget *Client() const { return client_; }
  // True where the window system cannot be asked for a frame without buttons (X11 window
  // managers add them whatever the window asks): the dialog is then frameless and draws its
  // own caption, which moves the window when dragged.
  bool DrawsOwnCaption() const { return caption_ != nullptr; }

  // Sizes the dialog for the screen and places it over the middle of the main window (within the
  // screen's available area) before each showing.
  void setVisible(bool visible) override;

protected:
  void changeEvent(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void moveEvent(QMoveEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void FitToScreen();
  void UndoWindowState();

  QLabel *caption_ = nullptr;
  QWidget *client_;
  QSize designSize_;
  QPoint placed_;          // where FitToScreen put the window
  bool keepPlace_ = false; // from a showing until the window manager or the user moved it
};

} // namespace lumora
