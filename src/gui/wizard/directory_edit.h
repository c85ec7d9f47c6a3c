// A folder field: an edit box with a browse button whose folder browser hides hidden folders.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace lumora {

class DirectoryEdit : public QWidget {
  Q_OBJECT
public:
  explicit DirectoryEdit(QWidget *parent = nullptr);

  QString text() const;
  void setText(const QString &text);

  QLineEdit *Edit;
  QToolButton *Browse;

private:
  void BrowseClick();
};

} // namespace lumora
