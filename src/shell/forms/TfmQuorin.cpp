#include "shell/forms/TfmQuorin.h"

#include "budget/BudgetRun.h"
#include "budget/JointAct.h"
#include "checks/OutOfTerritoryCheck.h"
#include "common/DataModule.h"
#include "common/RunAborted.h"
#include "common/TextUtils.h"
#include "platform/office/Office.h"
#include "platform/office/PrintWorkbook.h"
#include "platform/office/WorkbookPreview.h"
#include "platform/os/Files.h"
#include "platform/os/TerminationSignals.h"
#include "platform/text/Codepage.h"
#include "platform/ui/Ui.h"
#include "reception/RunOffice.h"
#include "shell/HospitalListQuery.h"
#include "shell/MainWindowRules.h"
#include "shell/Settings.h"
#include "shell/forms/FileControls.h"
#include "shell/forms/FormHelpers.h"
#include "shell/forms/HospitalGrid.h"
#include "shell/forms/PrintText.h"
#include "shell/forms/RunWaits.h"
#include "shell/forms/TfmPrgs.h"
#include "shell/forms/TfmProp.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>

namespace fs = std::filesystem;

namespace quorin::shell {

using common::Mode;
using common::PaymentKind;
using common::StacType;

TfmQuorin::TfmQuorin(common::TDM& dm, ui::Ui& ui, QWidget* parent) : QWidget(parent), dm_(dm), ui_(ui)
{
    setObjectName("fmQuorin");
    setWindowTitle(QString::fromUtf8(mainWindowCaption));
    buildControls();
    connectHandlers();

    hooks_ = reception::MainButtonHooks::standard();
    hooks_.reopenHospitalList = [this] { reopenHospitalList(); };
    hooks_.receiveBudgetReport = [](reception::ReceptionContext& ctx) { budget::receiveBudgetReport(ctx); };

    printerSetup_ = [](QPrinter& printer, QWidget* owner) {
        QPrintDialog dialog(&printer, owner);
        return dialog.exec() == QDialog::Accepted;
    };
    excelPrinter_ = [](const fs::path& workbook) { office::printExcelFile(workbook); };
    workbookPreviewer_ = [this](const fs::path& workbook) {
        if (!office_)
            office_ = std::make_unique<office::Office>();
        try {
            return office::workbookPreview(*office_, workbook);
        } catch (...) {
            // An office that has died is started afresh for the next preview.
            if (!office_->running())
                office_.reset();
            throw;
        }
    };

    resize(1041, 663);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

TfmQuorin::~TfmQuorin() = default;

void TfmQuorin::guarded(const std::function<void()>& body)
{
    std::string message;
    try {
        body();
        return;
    } catch (const common::RunAborted&) {
        // The step that stopped the run has told the user already.
    } catch (const std::exception& e) {
        message = e.what();
        if (message.empty())
            message = "Ошибка без описания.";
    } catch (...) {
        message = "Неизвестная ошибка.";
    }
    if (message.empty())
        return;
    try {
        ui_.message("", message, ui::MessageIcon::Error);
    } catch (...) {
        // A box that cannot be shown must not take the window down.
    }
}

void TfmQuorin::choice(const std::function<void()>& body)
{
    if (!runGoing_)
        guarded(body);
}

// While a run goes, every control of the window is disabled as one group,
// but those a run leaves to the user: a control added later starts a run or
// holds a choice of one unless it is named here. The window keeps painting.
std::vector<QWidget*> TfmQuorin::leftDuringRun() const
{
    return {bbClose, flb, re, Ole1}; // "Закрыть", the file list, the text area and the preview over it
}

// The group disabled while a run goes and given back as it was; the run's
// server waits watched. The keyboard rests on the window meanwhile, so that
// no key press starts anything (a disabled button would pass its focus on to
// the next one), and comes back to the control that had it.
class TfmQuorin::RunHold {
public:
    explicit RunHold(TfmQuorin& w) : window_(w), focus_(w.focusWidget()), waits_(w.ui_)
    {
        window_.runGoing_ = true;
        w.setFocus(Qt::OtherFocusReason);
        const auto left = w.leftDuringRun();
        for (QWidget* control : w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (control->isWindow() || qobject_cast<QLabel*>(control) ||
                std::find(left.begin(), left.end(), control) != left.end())
                continue;
            held_.emplace_back(control, control->isEnabledTo(&w));
            control->setEnabled(false);
        }
    }
    ~RunHold()
    {
        for (const auto& [control, enabled] : held_)
            if (control)
                control->setEnabled(enabled);
        window_.runGoing_ = false;
        // The main button follows the mode, which a run may have changed.
        window_.applyMode();
        if (focus_ && focus_->isEnabled() && focus_->isVisible())
            focus_->setFocus(Qt::OtherFocusReason);
    }
    RunHold(const RunHold&) = delete;
    RunHold& operator=(const RunHold&) = delete;

private:
    TfmQuorin& window_;
    QPointer<QWidget> focus_;
    std::vector<std::pair<QPointer<QWidget>, bool>> held_;
    RunWaits waits_;
};

void TfmQuorin::runAlone(const std::function<void()>& body)
{
    if (runGoing_)
        return;
    guarded([this, &body] {
        const RunHold hold(*this);
        try {
            body();
        } catch (...) {
            // A close asked for while a wait held the window is among its
            // pending events: taken while the run still holds, it ends the
            // program as a close during the run does, instead of being lost
            // behind the error's box.
            ui_.processMessages();
            throw;
        }
    });
    if (closeAfterRun_) {
        closeAfterRun_ = false;
        close();
    }
}

// ------------------------------------------------------------ hospital list

void TfmQuorin::closeHospitalList()
{
    state_.hospitals.clear();
    state_.currentHospital = -1;
    hospitalModel_->reload();
}

void TfmQuorin::reopenHospitalList()
{
    // The hospital chosen stays chosen while the list still holds it: the
    // fund re-opens the list after every run, and the next press of the main
    // button must not go to the first hospital.
    const db::Row* chosen = state_.hospitalRow();
    const std::optional<std::int64_t> chosenId = chosen ? (*chosen)["ID"].optInt() : std::nullopt;
    closeHospitalList();
    db::Connection* ibdb = dm_.ibdb();
    if (!ibdb)
        throw std::runtime_error("База экспертизы не открыта: файл настроек quorin.ini не прочитан.");
    if (dm_.ibdbPath().empty())
        throw std::runtime_error("Не указан путь к базе экспертизы: ключ IBDBase файла настроек quorin.ini пуст.");
    const DateTime dbeg = hospitalListDbeg(state_.choices.month, state_.choices.yearText);
    dm_.connectIbdb();
    state_.hospitals = openHospitalList(*ibdb, dbeg, state_.choices.role);
    hospitalModel_->reload();
    const int row = chosenId ? findHospitalRow(state_.hospitals, *chosenId) : -1;
    setCurrentHospital(row >= 0 ? row : (state_.hospitals.empty() ? -1 : 0));
}

void TfmQuorin::openHospitalListFor(std::int64_t lpuId)
{
    reopenHospitalList();
    if (const int row = findHospitalRow(state_.hospitals, lpuId); row >= 0)
        setCurrentHospital(row);
}

void TfmQuorin::setCurrentHospital(int row)
{
    state_.currentHospital = row;
    if (row >= 0 && row < hospitalModel_->rowCount())
        DBGrid1->setCurrentIndex(hospitalModel_->index(row, 0));
    else
        DBGrid1->clearSelection();
}

void TfmQuorin::showHospitalList()
{
    const int current = state_.currentHospital;
    hospitalModel_->reload();
    setCurrentHospital(current);
}

void TfmQuorin::cbMonthSelect()
{
    choice([this] {
        if (reopensHospitalListOnMonthChange(state_.choices.role))
            reopenHospitalList();
    });
}

void TfmQuorin::seYearChange()
{
    choice([this] {
        if (state_.formCreated && reopensHospitalListOnMonthChange(state_.choices.role))
            reopenHospitalList();
    });
}

void TfmQuorin::DBGrid1DblClick()
{
    choice([this] {
        if (!state_.multiSelect)
            return;
        const db::Row* row = state_.hospitalRow();
        if (!row)
            return;
        state_.markedLpus.toggle((*row)["ID"].toInt());
        DBGrid1->viewport()->update();
    });
}

void TfmQuorin::N1Click()
{
    markToUpload(MarkFilter::All);
}

void TfmQuorin::markToUpload(MarkFilter filter)
{
    choice([this, filter] {
        state_.markedLpus.mark(markingRows(state_.hospitals), filter, [this](size_t row) {
            setCurrentHospital(static_cast<int>(row));
            DBGrid1->viewport()->repaint();
        });
    });
}

void TfmQuorin::N2Click()
{
    choice([this] {
        state_.markedLpus.clear();
        DBGrid1->viewport()->repaint();
    });
}

// ------------------------------------------------------------------ choices

void TfmQuorin::setMonth(int month)
{
    QSignalBlocker block(cbMonth);
    cbMonth->setCurrentIndex(month >= 1 && month <= cbMonth->count() ? month - 1 : -1);
    state_.choices.month = month;
}

void TfmQuorin::setPayKind(PaymentKind kind)
{
    QSignalBlocker block(cbVidOp);
    const int index = common::listIndex(kind);
    cbVidOp->setCurrentIndex(index >= 0 && index < cbVidOp->count() ? index : -1);
    state_.choices.payKind = kind;
}

void TfmQuorin::setStacType(StacType type)
{
    const int index = common::listIndex(type);
    if (index >= 0 && index < 4) {
        rgStacItems[index]->setChecked(true);
    } else {
        // A type outside the group ticks none of its items.
        rgStacGroup->setExclusive(false);
        for (auto* item : rgStacItems)
            item->setChecked(false);
        rgStacGroup->setExclusive(true);
    }
    state_.choices.stacType = type;
}

void TfmQuorin::setMode(Mode mode)
{
    {
        QSignalBlocker block(rgpsGroup);
        const int index = static_cast<int>(mode);
        if (index >= 0 && index < 2) {
            rgpsItems[index]->setChecked(true);
        } else {
            rgpsGroup->setExclusive(false);
            for (auto* item : rgpsItems)
                item->setChecked(false);
            rgpsGroup->setExclusive(true);
        }
    }
    state_.choices.mode = mode;
    // Setting the mode acts like choosing it.
    applyMode();
}

void TfmQuorin::cbVidOpChange()
{
    choice([this] {
        auto& choices = state_.choices;
        choices.payKind = common::paymentKindAt(cbVidOp->currentIndex());
        const PayKindEffect effect = payKindChosen(choices.payKind, choices.stacType);
        if (effect.stacType != choices.stacType)
            setStacType(effect.stacType);
        rgStac->setEnabled(effect.stacEnabled);
        if (effect.hideOperAnaliz)
            ch_OperAnaliz->hide();
        if (effect.showOperAnaliz)
            ch_OperAnaliz->show();
    });
}

void TfmQuorin::rgpsClick()
{
    choice([this] { applyMode(); });
}

void TfmQuorin::applyMode()
{
    bbQuorin->setText(q(mainButtonCaption(state_.choices.mode)));
    bbQuorin->setEnabled(mainButtonEnabled(state_.choices.role, state_.choices.mode));
}

void TfmQuorin::storeChoices()
{
    auto& choices = state_.choices;
    choices.month = cbMonth->currentIndex() + 1;
    choices.yearText = seYear->cleanText().toStdString();
    choices.payKind = common::paymentKindAt(cbVidOp->currentIndex());
    choices.stacType = common::stacTypeAt(rgStacGroup->checkedId());
    choices.mode = Mode{rgpsGroup->checkedId()};
    const QDate date = deDQuorin->date();
    choices.receptionDate = DateTime::fromDate(date.year(), date.month(), date.day());
    // The folder list's own path: the label beside it may be shortened.
    choices.folder = dlb->directory().toStdString();
    choices.minimiseDuringRun = cbWind->isChecked();
    choices.operAnaliz = ch_OperAnaliz->isChecked();
    choices.cbMest = cbMest->isChecked();
    choices.cbInog = cbInog->isChecked();
    const QModelIndex current = DBGrid1->currentIndex();
    state_.currentHospital = current.isValid() ? current.row() : (state_.hospitals.empty() ? -1 : 0);
    if (const db::Row* row = state_.hospitalRow())
        choices.hospital = *row;
    else
        choices.hospital.reset();
}

void TfmQuorin::showChoices()
{
    const auto& choices = state_.choices;
    setMonth(choices.month);
    int year = 0;
    const auto& text = choices.yearText;
    if (std::from_chars(text.data(), text.data() + text.size(), year).ec == std::errc()) {
        QSignalBlocker block(seYear);
        seYear->setValue(year);
    }
    setPayKind(choices.payKind);
    setStacType(choices.stacType);
    setMode(choices.mode);
    {
        QSignalBlocker block(deDQuorin);
        const DateTime date = choices.receptionDate;
        if (date.days() != 0)
            deDQuorin->setDate(QDate(date.year(), date.month(), date.day()));
    }
    if (q(choices.folder) != dlb->directory() && !dlb->setDirectory(q(choices.folder)))
        state_.choices.folder = dlb->directory().toStdString();
    for (auto [box, on] : {std::pair{cbWind, choices.minimiseDuringRun}, std::pair{ch_OperAnaliz, choices.operAnaliz},
                           std::pair{cbMest, choices.cbMest}, std::pair{cbInog, choices.cbInog}}) {
        QSignalBlocker block(box);
        box->setChecked(on);
    }
    showHospitalList();
    refreshFolder();
}

// ------------------------------------------------------------ folders, files

void TfmQuorin::folderChanged(const QString& directory)
{
    state_.choices.folder = directory.toStdString();
    flb->setDirectory(directory);
    showFullPath();
}

void TfmQuorin::showFullPath()
{
    // For the eye only: the runs take the folder from the state.
    const int width = std::max(dlb->width(), 50);
    lbFullPath->setText(lbFullPath->fontMetrics().elidedText(dlb->directory(), Qt::ElideMiddle, width));
}

void TfmQuorin::refreshFolder()
{
    dlb->refresh();
    flb->refresh();
}

void TfmQuorin::bbGoDirClick()
{
    choice([this] {
        const db::Row* row = state_.hospitalRow();
        if (!row)
            throw std::runtime_error("Не выбрано ЛПУ: список ЛПУ не открыт.");
        const std::string folder = hospitalFolder(*row, state_.choices.stacType);
        if (!state_.iniFile)
            throw std::runtime_error("Файл настроек quorin.ini не открыт: корень папок реестров (REPPATH) неизвестен.");
        const std::string root = common::trimText(readRepPath(*state_.iniFile));
        const std::string path = findFolderPath(root, seYear->cleanText().toStdString(), state_.choices.month, folder);
        if (!dlb->setDirectory(q(path)))
            ui_.message("Ошибка", folderNotFoundText(path, root), ui::MessageIcon::Error);
    });
}

void TfmQuorin::flbClick()
{
    guarded([this] {
        const QString name = flb->fileName();
        if (name.isEmpty())
            return;
        const fs::path file = name.toStdString();
        const FileClick action = fileClickAction(file);
        if (action != FileClick::PreviewWorkbook)
            Ole1->hide();
        switch (action) {
        case FileClick::PreviewWorkbook:
            previewWorkbook(file);
            break;
        case FileClick::LoadText:
            loadTextFile(file);
            break;
        case FileClick::ClearText:
            re->clear();
            break;
        case FileClick::Nothing:
            break;
        }
    });
}

void TfmQuorin::loadTextFile(const fs::path& file)
{
    const auto bytes = os::readWholeFile(file);
    if (!bytes)
        throw std::runtime_error("Не удалось прочитать файл " + file.string());
    QString text = q(text::fromCp1251(*bytes));
    text.replace("\r\n", "\n");
    if (text.endsWith('\n'))
        text.chop(1);
    re->setPlainText(text);
}

void TfmQuorin::previewWorkbook(const fs::path& file)
{
    const auto cells = workbookPreviewer_(file);
    size_t columns = 0;
    for (const auto& row : cells)
        columns = std::max(columns, row.size());
    Ole1->clear();
    Ole1->setRowCount(static_cast<int>(cells.size()));
    Ole1->setColumnCount(static_cast<int>(columns));
    for (size_t r = 0; r < cells.size(); ++r)
        for (size_t c = 0; c < cells[r].size(); ++c)
            if (!cells[r][c].empty())
                Ole1->setItem(static_cast<int>(r), static_cast<int>(c), new QTableWidgetItem(q(cells[r][c])));
    previewFile_ = file;
    Ole1->show();
    Ole1->raise();
}

void TfmQuorin::BitBtn1Click()
{
    // Its dialog would hold a run that is going.
    choice([this] {
        if (Ole1->isHidden())
            printText();
        else
            excelPrinter_(previewFile_);
    });
}

void TfmQuorin::printText()
{
    if (!printer_)
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!printerSetup_(*printer_, this))
        return;
    printPlainText(*printer_, re->font(), re->toPlainText());
}

void TfmQuorin::btn1Click()
{
    choice([this] {
        if (fmProp_) {
            fmProp_->exec();
            return;
        }
        TfmProp dialog(dm_.caseDbPath, dm_.caseDbPathChanged, this);
        dialog.exec();
    });
}

void TfmQuorin::bbCloseClick()
{
    close();
}

// ---------------------------------------------------------------------- runs

void TfmQuorin::bbQuorinClick()
{
    startRun([this](reception::ReceptionContext& ctx) { reception::bbQuorinClick(ctx, hooks_); });
}

void TfmQuorin::btnUPLClick()
{
    startRun([this](reception::ReceptionContext& ctx) {
        if (!state_.iniFile)
            throw std::runtime_error("Файл настроек quorin.ini не открыт: папки выгрузки неизвестны.");
        const BatchFolders folders = readBatchFolders(*state_.iniFile);
        reception::UploadBatch batch;
        const auto& ids = state_.markedLpus.ids();
        batch.markedLpus.assign(ids.begin(), ids.end());
        batch.workDir = folders.workDir;
        batch.uploadDir = folders.uploadDir;
        batch.hospitalRow = [this](std::int64_t id) -> std::optional<db::Row> {
            const int row = findHospitalRow(state_.hospitals, id);
            if (row < 0)
                return std::nullopt;
            return state_.hospitals[static_cast<size_t>(row)];
        };
        reception::btnUPLClick(ctx, batch, hooks_);
    });
}

void TfmQuorin::obQuorinClick()
{
    startRun([this](reception::ReceptionContext& ctx) { budget::obQuorinClick(ctx, combinedReportHooks_); });
}

void TfmQuorin::startRun(const std::function<void(reception::ReceptionContext&)>& action)
{
    runAlone([this, &action] {
        storeChoices();
        reception::ReceptionContext ctx(state_.choices, run_, dm_, ui_);
        prepareRunContext(ctx);
        try {
            action(ctx);
        } catch (...) {
            // A run that fails leaves no progress window over its error box
            // and no main window minimised under it.
            try {
                ui_.closeProgress();
                if (isMinimized())
                    ui_.restoreMainWindow();
            } catch (...) {
                // the run's own error is the one to show
            }
            showChoices();
            throw;
        }
        showChoices();
    });
}

void TfmQuorin::prepareRunContext(reception::ReceptionContext& ctx)
{
    ctx.iniFile = state_.iniFile.get();
    // The viewer of the run's own act: the joint act is part of the run.
    ctx.joinAct = [this] { guarded([this] { jointAct(); }); };
    ctx.startOffice = reception::startRunOffice;
    ctx.closeWorkbooks = reception::closeRunWorkbooks;
    // The cost stage reads the list of the run's month again and stands on
    // the run's hospital.
    ctx.reopenHospitalList = [this, &ctx] { openHospitalListFor(ctx.request.curLpuId); };
}

void TfmQuorin::join_act_btClick()
{
    runAlone([this] { jointAct(); });
}

void TfmQuorin::jointAct()
{
    const db::Row* hospital = state_.hospitalRow();
    const std::int64_t lpuId = hospital ? (*hospital)["ID"].toInt() : 0;
    budget::join_act_btClick(dm_, lpuId, state_.choices.dPS, ui_);
}

void TfmQuorin::btChIngClick()
{
    runAlone([this] {
        storeChoices();
        const auto& choices = state_.choices;
        checks::OutOfTerritoryRequest request;
        request.folder = choices.folder;
        request.month = choices.month;
        request.year = common::strToInt(choices.yearText);
        request.stacType = choices.stacType;
        request.mode = choices.mode;
        if (choices.hospital) {
            request.hospitalName = (*choices.hospital)["NAME"].textOr("");
            request.hospitalLevel = (*choices.hospital)["UROV"].textOr("");
        }
        if (state_.iniFile)
            request.rarCommand = state_.iniFile->readText(settingsSection, settingKey::rarCommand, "");
        checks::checkOutOfTerritory(request, ui_);
        refreshFolder(); // the protocol lies in the folder now
    });
}

// ---------------------------------------------------------- window events

void TfmQuorin::closeEvent(QCloseEvent* event)
{
    if (runGoing_) {
        // The run ends as a termination signal ends it: what it has committed
        // goes and its act says so. The window closes once it has ended, and
        // the program with it.
        closeAfterRun_ = true;
        os::requestTermination();
        try {
            ui_.setProgressText(interruptingText);
        } catch (...) {
            // no progress window: nothing to tell
        }
        event->ignore();
        return;
    }
    if (state_.diagnosticMode)
        guarded([this] { ui_.message("", "попытка закрыть приём (можно)"); });
    guarded([this] { formClose(); });
    event->accept();
}

void TfmQuorin::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || isActiveWindow() || !state_.diagnosticMode || inDeactivateBox_)
        return;
    // The box itself takes the focus away; it must not call itself again.
    inDeactivateBox_ = true;
    guarded([this] { ui_.message("", "deactivate"); });
    inDeactivateBox_ = false;
}

void TfmQuorin::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    showFullPath();
}

} // namespace quorin::shell
