#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QLineEdit;

namespace quorin::shell {

// The settings dialog "Настройки программы": the folder of the hospitals'
// case-entry program. It edits the data module's caseDbPath and sets
// caseDbPathChanged when the user confirms another text.
class TfmProp : public QDialog {
    Q_OBJECT
public:
    TfmProp(std::string& caseDbPath, bool& caseDbPathChanged, QWidget* parent = nullptr);

    // The file-open dialog of "..."; returns the chosen file or an empty text.
    // Replaceable so that tests need no real dialog.
    using FileChooser = std::function<QString(QWidget* parent)>;
    void setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }

    // The folder of a file: its full name up to and including the last separator.
    static QString folderOf(const QString& fileName);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void chooseFolder();
    void confirm();

    std::string& caseDbPath_;
    bool& caseDbPathChanged_;
    QLineEdit* edit_;
    FileChooser chooseFile_;
};

} // namespace quorin::shell
