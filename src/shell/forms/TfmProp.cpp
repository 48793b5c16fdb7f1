/*
 * Edits the case database path, a string owned by the caller. The field is filled on showing,
 * "..." changes only the field, and confirm alone writes the path back.
 */
#include "shell/forms/TfmProp.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quorin::shell {

// Both references are kept, so the string and the flag must outlive the dialog.
TfmProp::TfmProp(std::string& caseDbPath, bool& caseDbPathChanged, QWidget* parent)
    : QDialog(parent), caseDbPath_(caseDbPath), caseDbPathChanged_(caseDbPathChanged)
{
    setObjectName("fmProp");
    setWindowTitle("Настройки программы");

    auto* label = new QLabel("Путь к базе \"Ветрокаса\"", this);
    edit_ = new QLineEdit(this);
    edit_->setObjectName("lePath");
    label->setBuddy(edit_);
    auto* browse = new QPushButton("...", this);
    browse->setObjectName("btBrowse");
    browse->setFixedWidth(30);
    auto* ok = new QPushButton("Принять", this);
    ok->setObjectName("btOk");
    ok->setDefault(true);
    auto* cancel = new QPushButton("Отмена", this);
    cancel->setObjectName("btCancel");

    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0, 1, 4);
    grid->addWidget(edit_, 1, 0, 1, 3);
    grid->addWidget(browse, 1, 3);
    grid->setColumnStretch(0, 1);
    grid->addWidget(ok, 2, 1);
    grid->addWidget(cancel, 2, 2, 1, 2);

    resize(422, 94);
    move(0, 0);

    chooseFile_ = [](QWidget* owner) { return QFileDialog::getOpenFileName(owner); };
    connect(browse, &QPushButton::clicked, this, &TfmProp::chooseFolder);
    connect(ok, &QPushButton::clicked, this, &TfmProp::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Keeps the closing slash: "/data/base/case.db" gives "/data/base/". Without a slash lastIndexOf
// gives -1 and the result is empty.
QString TfmProp::folderOf(const QString& fileName)
{
    return fileName.left(fileName.lastIndexOf('/') + 1);
}

// Refilled on a show, so text left from a cancelled edit does not come back.
void TfmProp::showEvent(QShowEvent* event)
{
    edit_->setText(QString::fromStdString(caseDbPath_));
    QDialog::showEvent(event);
}

void TfmProp::chooseFolder()
{
    const QString fileName = chooseFile_(this);
    // An empty name means the choice was cancelled; the field keeps its text.
    if (!fileName.isEmpty())
        edit_->setText(folderOf(fileName));
}

void TfmProp::confirm()
{
    const std::string text = edit_->text().toStdString();
    // Compared before the path is overwritten. The flag is only ever set here, so confirming an
    // unchanged path later does not clear it.
    if (text != caseDbPath_)
        caseDbPathChanged_ = true;
    caseDbPath_ = text;
    accept();
}

} // namespace quorin::shell
