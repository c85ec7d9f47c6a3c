// Message boxes and the folder dialog of the windows.
#include "app/user_prompts.h"

#include "common/version.h"

#include <QFileDialog>
#include <QMessageBox>

namespace lumora {

void ShowErrorBox(QWidget *parent, const QString &text) {
  QMessageBox::critical(parent, QString::fromUtf8(kAppTitle), text);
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
    // The dialog leaves the process's current directory alone; detail view where the platform
    // dialog offers a choice.
    QFileDialog dialog(parent, QString::fromUtf8(kAppTitle));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
      return QString();
    }
    return dialog.selectedFiles().constFirst();
  };
  return prompts;
}

} // namespace lumora
