// The destination field of the import wizard.
#include "wizard/directory_edit.h"

#include "app/user_prompts.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace lumora {

DirectoryEdit::DirectoryEdit(QWidget *parent) : QWidget(parent) {
  Edit = new QLineEdit(this);
  Edit->setObjectName(QStringLiteral("destinationEdit"));
  Browse = new QToolButton(this);
  Browse->setObjectName(QStringLiteral("browseButton"));
  // A Tab stop, so that the folder browser can be opened from the keyboard.
  Browse->setFocusPolicy(Qt::StrongFocus);
  Browse->setText(QStringLiteral("..."));
  // What a screen reader says for "...", and the tip a mouse user sees.
  Browse->setAccessibleName(QStringLiteral("Choose destination folder\u2026"));
  Browse->setToolTip(Browse->accessibleName());
  Edit->setAccessibleName(QStringLiteral("Destination folder"));
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  layout->addWidget(Edit, 1);
  layout->addWidget(Browse);
  setFocusProxy(Edit);
  connect(Browse, &QToolButton::clicked, this, [this] { BrowseClick(); });
}

QString DirectoryEdit::text() const {
  return Edit->text();
}

void DirectoryEdit::setText(const QString &text) {
  Edit->setText(text);
}

void DirectoryEdit::BrowseClick() {
  const QString chosen =
      ChooseFolder(this, QStringLiteral("Destination folder"), Edit->text().trimmed());
  if (!chosen.isEmpty()) {
    Edit->setText(QDir::toNativeSeparators(chosen));
  }
}

} // namespace lumora
