// The message boxes and the folder dialog a window uses, as replaceable functions so that the
// window tests answer them without blocking on a modal box.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace lumora {

struct UserPrompts {
  // An information box with "OK".
  std::function<void(QWidget *parent, const QString &text)> inform;
  // A confirmation box with "Yes" and "No" ("No" the default button); true only for "Yes".
  std::function<bool(QWidget *parent, const QString &text)> askYesNo;
  // An error box with "OK".
  std::function<void(QWidget *parent, const QString &text)> showError;
  // The folder dialog: an existing folder, or an empty text when cancelled.
  std::function<QString(QWidget *parent)> chooseFolder;
};

// The real boxes and dialog, captioned with the application title.
UserPrompts StandardPrompts();

// The folder dialog captioned `title`, opened at `start` where that folder exists: the chosen
// folder, or an empty text when cancelled.
QString ChooseFolder(QWidget *parent, const QString &title, const QString &start = QString());

// The application-wide error box.
void ShowErrorBox(QWidget *parent, const QString &text);

} // namespace lumora
