#pragma once

// moc reads no further than Qt needs: these headers use C++20 it cannot parse.
#ifndef Q_MOC_RUN
#include "budget/CombinedReport.h"
#include "common/RunState.h"
#include "reception/BatchForming.h"
#include "reception/MainButton.h"
#include "shell/HospitalList.h"
#include "shell/MainState.h"
#endif

#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableView;
class QTableWidget;
class QVBoxLayout;

namespace quorin::office {
class Office;
}
namespace quorin::ui {
class Ui;
}

namespace quorin::common {
class TDM;
}

namespace quorin::shell {

class HospitalListModel;
struct StartSettings;
class TDirectoryListBox;
class TDriveComboBox;
class TFileListBox;
class TfmProp;

// The main window: the user chooses the month and year, the hospital, the
// registry folder, the payment kind, the hospital type and the mode, and
// starts the runs. Its choices live in a MainState that the controls are kept
// in step with, and go to a run as its request; the run state is its own too.
class TfmQuorin : public QWidget {
    Q_OBJECT
public:
    TfmQuorin(common::TDM& dm, ui::Ui& ui, QWidget* parent = nullptr);
    ~TfmQuorin() override;

    MainState& state() { return state_; }
    common::RunState& runState() { return run_; }
    // What the main button calls; the window sets the hospital-list re-open
    // and the decimal separator, a test may replace the runs.
    reception::MainButtonHooks& mainButtonHooks() { return hooks_; }
    budget::CombinedReportHooks& combinedReportHooks() { return combinedReportHooks_; }

    // Whether a run this window started is going: one run at a time.
    bool runGoing() const { return runGoing_; }

    // The settings dialog made by the start-up (btn1Click shows it).
    void setSettingsDialog(TfmProp* dialog) { fmProp_ = dialog; }

    // Replaceable for tests: the printer set-up dialog (true when confirmed),
    // the printing of a workbook, and the cell texts of a workbook's preview.
    using PrinterSetup = std::function<bool(QPrinter& printer, QWidget* parent)>;
    using ExcelPrinter = std::function<void(const std::filesystem::path& workbook)>;
    using WorkbookPreviewer = std::function<std::vector<std::vector<std::string>>(const std::filesystem::path& workbook)>;
    void setPrinterSetup(PrinterSetup setup) { printerSetup_ = std::move(setup); }
    void setExcelPrinter(ExcelPrinter printer) { excelPrinter_ = std::move(printer); }
    void setWorkbookPreviewer(WorkbookPreviewer previewer) { workbookPreviewer_ = std::move(previewer); }

    // Handlers. Each shows an exception it does not catch in the standard
    // error box (a run's end by RunAborted silently). While a run goes, those
    // that start a run or change a choice do nothing.
    void FormCreate();
    void cbMonthSelect();
    void seYearChange();
    void cbVidOpChange();
    void rgpsClick();
    void bbGoDirClick();
    void flbClick();
    void BitBtn1Click();
    void btn1Click();
    void bbCloseClick();
    void DBGrid1DblClick();
    void N1Click();
    void markToUpload(MarkFilter filter);
    void N2Click();
    void bbQuorinClick();
    // "Выгрузить всех": the marked hospitals formed in the work folder of
    // the settings, their packages copied into the upload folder.
    void btnUPLClick();
    void obQuorinClick();
    void btChIngClick();
    // The act viewer's "Объединенный акт", offered by the runs this window
    // starts: the acts of the current hospital for the run's month.
    void join_act_btClick();
    void fillPaymentKinds();

    // The controls, by their designed names.
    QComboBox* cbMonth;
    QSpinBox* seYear;
    QLabel* lbFullPath;
    QPushButton* btn1;
    QPushButton* btnUPL;
    QCheckBox* cbMest;
    QCheckBox* cbInog;
    QDateEdit* deDQuorin;
    QGroupBox* rgps;
    QButtonGroup* rgpsGroup;
    QRadioButton* rgpsItems[2];
    QComboBox* cbVidOp;
    TDriveComboBox* DriveComboBox1;
    QPushButton* bbGoDir;
    TDirectoryListBox* dlb;
    TFileListBox* flb;
    QPlainTextEdit* re;
    QTableWidget* Ole1;
    QGroupBox* rgStac;
    QButtonGroup* rgStacGroup;
    QRadioButton* rgStacItems[4];
    QCheckBox* ch_OperAnaliz;
    QPushButton* btChIng;
    QPushButton* bbClose;
    QLabel* lbase;
    QCheckBox* cbWind;
    QPushButton* bbQuorin;
    QPushButton* obQuorin;
    QPushButton* BitBtn1;
    QTableView* DBGrid1;
    QMenu* pmLPU;
    QAction* N1;
    QAction* N3; // "Отметить все невыгруженные ЛПУ"
    QAction* N4; // "... по местным"
    QAction* N5; // "... по иногородним"
    QAction* N2;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    QHBoxLayout* buildPeriodBar();
    QHBoxLayout* buildChoiceBar();
    QVBoxLayout* buildFolderColumn();
    QVBoxLayout* buildRunControls();
    void buildHospitalGrid();
    void startFromDesign();
    void connectHandlers();
    // Runs a handler's body: an exception it lets through is shown in the
    // standard error box; RunAborted ends it without a box (its step has
    // spoken already).
    void guarded(const std::function<void()>& body);
    // A handler that changes a choice: refused while a run goes, whose
    // request the choices are.
    void choice(const std::function<void()>& body);
    // A run of this window, the only one: refused while another goes (a run
    // started inside another shares its work folder and registries). The
    // controls that start runs or hold choices are disabled while it goes;
    // a close asked for meanwhile ends it and then closes the window.
    void runAlone(const std::function<void()>& body);
    class RunHold;
    // The controls a run leaves enabled; every other one is disabled while it goes.
    std::vector<QWidget*> leftDuringRun() const;
    void jointAct();

    void formCreateSteps();
    void applyStartSettings(const StartSettings& s, const std::filesystem::path& currentFolder);
    void applyRole(const StartSettings& s);
    void recordStart();
    void formClose();
    // Closed and opened for the chosen month; the hospital that was current
    // stays current when the list still holds it, else the first row.
    void reopenHospitalList();
    void openHospitalListFor(std::int64_t lpuId); // opened for the chosen month, the hospital's row current
    void closeHospitalList();
    void setCurrentHospital(int row);
    void showHospitalList();
    void connectExpertiseDb(const std::string& path, const std::string& user, const std::string& password);

    void setMonth(int month);
    void setPayKind(common::PaymentKind kind);
    void setStacType(common::StacType type);
    void setMode(common::Mode mode);
    void applyMode(); // the main button after the mode
    void folderChanged(const QString& directory);
    void showFullPath();
    // The folder list and the file list read the chosen folder again: a run
    // leaves its act there and removes its work folder.
    void refreshFolder();
    void loadTextFile(const std::filesystem::path& file);
    void previewWorkbook(const std::filesystem::path& file);
    void printText();
    // Copies the controls' choices into the request before a run, and shows
    // what the run changed in it afterwards.
    void storeChoices();
    void showChoices();
    // What every reception this window starts gets from it: the settings file
    // and the act viewer's joint act.
    void prepareRunContext(reception::ReceptionContext& ctx);
    // A run of the window's choices: the choices read, the context prepared,
    // the choices shown again afterwards, errors in the standard box.
    void startRun(const std::function<void(reception::ReceptionContext&)>& action);

    common::TDM& dm_;
    ui::Ui& ui_;
    MainState state_;
    common::RunState run_;
    reception::MainButtonHooks hooks_;
    budget::CombinedReportHooks combinedReportHooks_ = budget::CombinedReportHooks::standard();
    HospitalListModel* hospitalModel_ = nullptr;
    TfmProp* fmProp_ = nullptr;
    PrinterSetup printerSetup_;
    ExcelPrinter excelPrinter_;
    WorkbookPreviewer workbookPreviewer_;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<office::Office> office_; // started on the first workbook preview
    std::filesystem::path previewFile_;      // the workbook the preview shows
    bool inDeactivateBox_ = false;
    bool runGoing_ = false;
    bool closeAfterRun_ = false;
};

} // namespace quorin::shell
