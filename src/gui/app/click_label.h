// A label that reports clicks: the banner, the small picture, the support text and the links.
// One that takes the keyboard focus is reached with Tab and pressed with Space or Enter.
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
