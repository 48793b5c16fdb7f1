#pragma once

#include "platform/ui/Ui.h"

#include <QDialog>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPlainTextEdit;
class QPrinter;
class QPushButton;

namespace quorin::shell {

// The act viewer "Обнаружены некорректные записи": shows the act of a run
// (a Windows-1251 text file), prints it and saves a copy of it. Its message
// boxes and its save dialog go through the ui port.
class TfmUnCorr : public QDialog {
    Q_OBJECT
public:
    explicit TfmUnCorr(ui::Ui& ui, QWidget* parent = nullptr);
    ~TfmUnCorr() override;

    QPlainTextEdit* re;
    QPushButton* join_act_bt;

    // Takes the request's file, archive flag and joint-act button with its
    // action, loads the file and shows the viewer, modally (returning when it
    // is closed) or not.
    void present(const ui::ActViewRequest& request);

    // Loads actFilePath; a file that cannot be read gives the message box
    // "Ошибка открытия файла." with its path, and an empty viewer.
    void loadAct();

    const std::string& actFilePath() const { return actFilePath_; }
    bool saveAsRar() const { return saveAsRar_; }

    // The printer set-up dialog; true when confirmed. Replaceable so that tests
    // print to a PDF file without a dialog.
    using PrinterSetup = std::function<bool(QPrinter& printer, QWidget* parent)>;
    void setPrinterSetup(PrinterSetup setup) { printerSetup_ = std::move(setup); }

    // The registries whose act is the file; an error when they cannot be
    // read. "Сохранить" asks it about a file it would replace, and never
    // replaces a registry's act. Without one nothing is looked up.
    using RegistryActs = std::function<std::vector<std::int32_t>(const std::filesystem::path& file)>;
    void setRegistryActs(RegistryActs lookup) { registryActs_ = std::move(lookup); }

    // The archive that lies beside a protocol: its name with the extension "rar".
    static std::string archiveName(const std::string& name);

signals:
    // "Объединенный акт", pressed; the request's action runs on it.
    void joinActClicked();

private:
    void print();
    void save();
    // Why the file `target` may not be replaced (a registry's act, or one
    // that cannot be told apart from one); none when it may.
    std::optional<std::string> registryActRefusal(const std::string& target) const;

    ui::Ui& ui_;
    std::string actFilePath_;
    std::string saveFolder_; // where the save dialog opens; empty: the act's folder
    bool saveAsRar_ = false;
    std::function<void()> joinAct_;
    std::unique_ptr<QPrinter> printer_;
    PrinterSetup printerSetup_;
    RegistryActs registryActs_;
};

} // namespace quorin::shell
