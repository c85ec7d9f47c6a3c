// A label that reports clicks: the banner, the small picture, the appeal text and the links.
#pragma once

#include <QLabel>

namespace lumora {

class ClickLabel : public QLabel {
  Q_OBJECT
public:
  explicit ClickLabel(QWidget *parent = nullptr);
  explicit ClickLabel(const QString &text, QWidget *parent = nullptr);

signals:
  void clicked();

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  bool pressed_ = false;
};

} // namespace lumora
