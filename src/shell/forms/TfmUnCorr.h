#pragma once

#include "platform/ui/Ui.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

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

    // The archive that lies beside a protocol: its name with the extension "rar".
    static std::string archiveName(const std::string& name);

signals:
    // "Объединенный акт", pressed; the request's action runs on it.
    void joinActClicked();

private:
    void print();
    void save();

    ui::Ui& ui_;
    std::string actFilePath_;
    std::string saveFolder_; // where the save dialog opens; empty: the act's folder
    bool saveAsRar_ = false;
    std::function<void()> joinAct_;
    std::unique_ptr<QPrinter> printer_;
    PrinterSetup printerSetup_;
};

} // namespace quorin::shell
