// Message boxes and the folder dialog of the windows.
#include "app/user_prompts.h"

#include "common/version.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>

namespace lumora {

namespace {

// Qt's own folder dialog (where the desktop offers none) is made of widgets; as it shows, its two
// lists get the names of their captions ("Look in", "Files of type"). A screen reader on Windows
// reads a list by its name; on Linux by its entry and the caption beside it.
class FolderDialogNames : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Show) {
      const char *const pairs[][2] = {{"lookInCombo", "lookInLabel"},
                                      {"fileTypeCombo", "fileTypeLabel"}};
      for (const auto &[list, caption] : pairs) {
        auto *combo = watched->findChild<QComboBox *>(QLatin1String(list));
        auto *label = watched->findChild<QLabel *>(QLatin1String(caption));
        if (combo != nullptr && label != nullptr && combo->accessibleName().isEmpty()) {
          QString name = label->text();
          name.remove(QLatin1Char('&'));
          combo->setAccessibleName(name.remove(QLatin1Char(':')).trimmed());
        }
      }
    }
    return false;
  }
};

} // namespace

void ShowErrorBox(QWidget *parent, const QString &text) {
  QMessageBox::critical(parent, QString::fromUtf8(kAppTitle), text);
}

QString ChooseFolder(QWidget *parent, const QString &title, const QString &start) {
  // The dialog leaves the process's current directory alone; detail view where the platform
  // dialog offers a choice. No QDir::Hidden: hidden folders are not offered.
  QFileDialog dialog(parent, title);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  dialog.setViewMode(QFileDialog::Detail);
  dialog.setSizeGripEnabled(true);
  if (!start.isEmpty() && QDir(start).exists()) {
    dialog.setDirectory(start);
  }
  FolderDialogNames names;
  dialog.installEventFilter(&names);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return QString();
  }
  return dialog.selectedFiles().constFirst();
}

UserPrompts StandardPrompts() {
  UserPrompts prompts;
  prompts.inform = [](QWidget *parent, const QString &text) {
    QMessageBox::information(parent, QString::fromUtf8(kAppTitle), text);
  };
  prompts.askYesNo = [](QWidget *parent, const QString &text) {
    // "No" is the default: Enter, pressed by habit, keeps what there is.
    return QMessageBox::question(parent, QString::fromUtf8(kAppTitle), text,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
  };
  prompts.showError = ShowErrorBox;
  prompts.chooseFolder = [](QWidget *parent) {
    return ChooseFolder(parent, QString::fromUtf8(kAppTitle));
  };
  return prompts;
}

} // namespace lumora
