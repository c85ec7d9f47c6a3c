// The frame of Lumora's modal dialogs (progress window, import wizard): fixed size, a title, and
// no system menu, minimize, maximize or close button; centred on the screen at each showing;
// never left minimized. Its showing work (FormShow) runs once per showing that the program asks
// for, never on the window system's own show events (restore, re-map, desktop switch).
#pragma once

#include <QDialog>
#include <QSize>
#include <QString>

class QLabel;

namespace lumora {

class ToolDialog : public QDialog {
  Q_OBJECT
public:
  // `clientSize` is the area the controls get, below the caption where the dialog draws its own.
  ToolDialog(QWidget *parent, const QString &title, QSize clientSize);

  // The parent of the dialog's controls.
  QWidget *Client() const { return client_; }
  // True where the window system cannot be asked for a frame without buttons (X11 window
  // managers add them whatever the window asks): the dialog is then frameless and draws its
  // own caption, which moves the window when dragged.
  bool DrawsOwnCaption() const { return caption_ != nullptr; }

  // The work of a showing; runs once each time the program shows the dialog.
  virtual void FormShow() = 0;

  // Places the dialog in the middle of the screen before each showing.
  void setVisible(bool visible) override;

protected:
  void showEvent(QShowEvent *event) override;
  void changeEvent(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  void CenterOnScreen();
  void UndoMinimize();

  QLabel *caption_ = nullptr;
  QWidget *client_;
};

} // namespace lumora
