// A label that reports clicks: the banner, the small picture, the support text and the links.
// One that takes the keyboard focus is reached with Tab and pressed with Space or Enter. Each
// opens a page, so screen readers are told it is a link (its name: its text, or its accessible
// name where it shows a picture), which they can press.
#pragma once

#include <QLabel>

namespace lumora {

class ClickLabel : public QLabel {
  Q_OBJECT
public:
  explicit ClickLabel(QWidget *parent = nullptr);
  explicit ClickLabel(const QString &text, QWidget *parent = nullptr);

  // Makes the label a Tab stop that shows its focus and answers Space and Enter.
  void SetKeyboardReachable();
  // A keyboard-reachable, underlined text in the palette's link colour, made readable against
  // the background (and kept so when the palette changes).
  void ShowAsLink();

signals:
  void clicked();

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  bool pressed_ = false;
};

} // namespace lumora
