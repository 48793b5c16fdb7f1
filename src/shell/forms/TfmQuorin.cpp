#include "shell/forms/TfmQuorin.h"
#include "shell/forms/PrintText.h"

#include "platform/db/Firebird.h"
#include "platform/db/Transaction.h"
#include "platform/office/Office.h"
#include "platform/office/PrintWorkbook.h"
#include "platform/office/WorkbookPreview.h"
#include "platform/os/Executable.h"
#include "platform/os/FileVersion.h"
#include "platform/os/Files.h"
#include "platform/text/Codepage.h"
#include "platform/ui/Ui.h"
#include "shell/common/Choices.h"
#include "shell/common/DataModule.h"
#include "shell/common/HospitalListQuery.h"
#include "shell/common/MainWindowRules.h"
#include "shell/common/RunAborted.h"
#include "shell/common/Settings.h"
#include "shell/common/StartRegistry.h"
#include "shell/common/TextUtils.h"
#include "shell/common/Version.h"
#include "shell/forms/FileControls.h"
#include "shell/forms/HospitalGrid.h"
#include "shell/forms/TfmProp.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace fs = std::filesystem;

namespace quorin::shell {

namespace {

template <typename W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(name);
    return widget;
}

QPushButton* button(const char* text, const char* name, QWidget* parent)
{
    return named(new QPushButton(QString::fromUtf8(text), parent), name);
}

QLabel* label(const char* text, QWidget* parent)
{
    return new QLabel(QString::fromUtf8(text), parent);
}

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

TfmQuorin::TfmQuorin(TDM& dm, ui::Ui& ui, QWidget* parent) : QWidget(parent), dm_(dm), ui_(ui)
{
    setObjectName("fmQuorin");
    setWindowTitle(QString::fromUtf8(mainWindowCaption));
    buildControls();
    connectHandlers();

    hooks_ = reception::MainButtonHooks::standard();
    hooks_.reopenHospitalList = [this] { reopenHospitalList(); };
    hooks_.decimalSeparator = [] { return QLocale::system().decimalPoint().toStdString(); };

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

void TfmQuorin::buildControls()
{
    // Top bar: period, chosen folder, settings and the fund's batch.
    cbMonth = named(new QComboBox(this), "cbMonth");
    for (auto month : monthNames)
        cbMonth->addItem(QString::fromUtf8(month.data(), static_cast<int>(month.size())));
    cbMonth->setMaxVisibleItems(12);
    cbMonth->setCurrentIndex(0);
    seYear = named(new QSpinBox(this), "seYear");
    seYear->setRange(0, 9999);
    seYear->setValue(0);
    lbFullPath = named(new QLabel(this), "lbFullPath");
    lbFullPath->setMinimumWidth(50);
    lbFullPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    btn1 = button("Настройки программы", "btn1", this);
    btnUPL = button("Выгрузить всех", "btnUPL", this);
    cbMest = named(new QCheckBox("Мест.", this), "cbMest");
    cbInog = named(new QCheckBox("Иног.", this), "cbInog");

    auto* top = new QHBoxLayout;
    top->addWidget(label("Отчетный \nпериод:", this));
    top->addWidget(cbMonth);
    top->addWidget(seYear);
    top->addWidget(lbFullPath, 1);
    top->addWidget(btn1);
    top->addWidget(btnUPL);
    top->addWidget(cbMest);
    top->addWidget(cbInog);

    // Second bar: reception date, mode, payment kind.
    deDQuorin = named(new QDateEdit(this), "deDQuorin");
    deDQuorin->setDisplayFormat("dd.MM.yyyy");
    deDQuorin->setCalendarPopup(true);
    deDQuorin->setDate(QDate::currentDate());
    rgps = named(new QGroupBox("Отчет", this), "rgps");
    rgps->setEnabled(false); // enabled at a hospital's installation
    rgpsGroup = new QButtonGroup(this);
    auto* rgpsLayout = new QHBoxLayout(rgps);
    for (int i = 0; i < 2; ++i) {
        const auto text = modeTexts[static_cast<size_t>(i)];
        rgpsItems[i] = new QRadioButton(QString::fromUtf8(text.data(), static_cast<int>(text.size())), rgps);
        rgpsItems[i]->setObjectName(QString("rgps%1").arg(i));
        rgpsGroup->addButton(rgpsItems[i], i);
        rgpsLayout->addWidget(rgpsItems[i]);
    }
    rgpsItems[0]->setChecked(true);
    cbVidOp = named(new QComboBox(this), "cbVidOp");
    cbVidOp->setMinimumWidth(160);

    auto* second = new QHBoxLayout;
    second->addWidget(label("Дата приема:", this));
    second->addWidget(deDQuorin);
    second->addSpacing(12);
    second->addWidget(rgps);
    second->addSpacing(12);
    second->addWidget(label("Вид оплаты:", this));
    second->addWidget(cbVidOp);
    second->addStretch(1);

    // Left column: drive, folder and file lists, the text area with the
    // workbook preview over it, and the run controls.
    DriveComboBox1 = named(new TDriveComboBox(this), "DriveComboBox1");
    bbGoDir = button("Найти папку", "bbGoDir", this);
    dlb = named(new TDirectoryListBox(this), "dlb");
    dlb->setToolTip("ВНИМАНИЕ!!! Для открытия папки щелкните \"мышкой\" ДВА РАЗА!!!\n");
    flb = named(new TFileListBox(this), "flb");
    DriveComboBox1->bind(dlb);

    re = named(new QPlainTextEdit(this), "re");
    QFont courier("Courier New", 9);
    courier.setStyleHint(QFont::TypeWriter);
    courier.setFixedPitch(true);
    re->setFont(courier);
    re->setLineWrapMode(QPlainTextEdit::NoWrap);
    re->setReadOnly(true);
    re->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    re->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Ole1 = named(new QTableWidget(this), "Ole1");
    Ole1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Ole1->setEnabled(false);
    Ole1->hide();

    rgStac = named(new QGroupBox(" Стационар ", this), "rgStac");
    rgStacGroup = new QButtonGroup(this);
    auto* stacLayout = new QGridLayout(rgStac);
    for (int i = 0; i < 4; ++i) {
        const auto text = stacTypeTexts[static_cast<size_t>(i)];
        rgStacItems[i] = new QRadioButton(QString::fromUtf8(text.data(), static_cast<int>(text.size())), rgStac);
        rgStacItems[i]->setObjectName(QString("rgStac%1").arg(i));
        rgStacGroup->addButton(rgStacItems[i], i);
        stacLayout->addWidget(rgStacItems[i], i % 2, i / 2);
    }
    rgStacItems[0]->setChecked(true);
    ch_OperAnaliz = named(new QCheckBox("Анализ расчёта операций", this), "ch_OperAnaliz");
    btnCheckInog = button("Проверка иногородних", "btnCheckInog", this);
    bbClose = button("Закрыть", "bbClose", this);
    lbase = named(new QLabel(this), "lbase");
    lbase->setStyleSheet("color: blue;");
    lbase->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    cbWind = named(new QCheckBox("Свернуть окно до окончания приема реестрa", this), "cbWind");
    bbQuorin = button("Принять", "bbQuorin", this);
    bbQuorin->hide(); // shown at a hospital's installation
    obQuorin = button("Объединённый отчёт", "obQuorin", this);
    BitBtn1 = button("Печать", "BitBtn1", this);

    auto* driveRow = new QHBoxLayout;
    driveRow->addWidget(label("Диск:", this));
    driveRow->addWidget(DriveComboBox1, 1);
    driveRow->addWidget(bbGoDir);
    auto* lists = new QHBoxLayout;
    lists->addWidget(dlb, 1);
    lists->addWidget(flb, 1);
    // The preview lies over the text area in the same cell.
    auto* textCell = new QGridLayout;
    textCell->addWidget(re, 0, 0);
    textCell->addWidget(Ole1, 0, 0);

    auto* checks = new QVBoxLayout;
    checks->addWidget(ch_OperAnaliz);
    checks->addWidget(btnCheckInog);
    checks->addWidget(cbWind);
    checks->addStretch(1);
    auto* options = new QHBoxLayout;
    options->addWidget(rgStac);
    options->addLayout(checks, 1);
    auto* baseRow = new QHBoxLayout;
    baseRow->addWidget(label("База", this));
    baseRow->addWidget(lbase, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bbQuorin);
    buttons->addWidget(obQuorin);
    buttons->addWidget(BitBtn1);
    buttons->addStretch(1);
    buttons->addWidget(bbClose);
    auto* bottom = new QVBoxLayout;
    bottom->addLayout(options);
    bottom->addLayout(baseRow);
    bottom->addLayout(buttons);

    auto* left = new QVBoxLayout;
    left->addLayout(driveRow);
    left->addLayout(lists, 2);
    left->addLayout(textCell, 3);
    left->addLayout(bottom);

    // Right: the hospital grid with its pop-up menu of marks.
    hospitalModel_ = new HospitalListModel(state_, this);
    DBGrid1 = named(new QTableView(this), "DBGrid1");
    DBGrid1->setModel(hospitalModel_);
    DBGrid1->setItemDelegate(new MarkedRowDelegate(*hospitalModel_, DBGrid1));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->setDefaultSectionSize(18);
    DBGrid1->verticalHeader()->setVisible(false);
    DBGrid1->setColumnWidth(0, 40);
    DBGrid1->setColumnWidth(1, 180);
    DBGrid1->setColumnWidth(2, 55);
    DBGrid1->setColumnWidth(3, 28);
    DBGrid1->setColumnWidth(4, 28);
    DBGrid1->setMinimumWidth(340);
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    pmLPU = named(new QMenu(this), "pmLPU");
    N1 = pmLPU->addAction("Отметить все ЛПУ");
    N1->setObjectName("N1");
    N3 = pmLPU->addAction("Отметить все невыгруженные ЛПУ");
    N3->setObjectName("N3");
    N4 = pmLPU->addAction("Отметить все невыгруженные ЛПУ по местным");
    N4->setObjectName("N4");
    N5 = pmLPU->addAction("Отметить все невыгруженные ЛПУ по иногородним");
    N5->setObjectName("N5");
    pmLPU->addSeparator();
    N2 = pmLPU->addAction("Снять все отметки");
    N2->setObjectName("N2");

    auto* body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addWidget(DBGrid1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(top);
    layout->addLayout(second);
    layout->addLayout(body, 1);

    // The state starts as the controls are designed.
    state_.monthIndex = cbMonth->currentIndex();
    state_.yearText = seYear->cleanText().toStdString();
    state_.payKindIndex = cbVidOp->currentIndex();
    state_.stacIndex = 0;
    state_.mode = 0;
    state_.receptionDate = DateTime::today();
    flb->setDirectory(dlb->directory());
    state_.folder = dlb->directory().toStdString();
    showFullPath();
}

void TfmQuorin::connectHandlers()
{
    // What the controls show is kept in the state as it changes.
    connect(cbMonth, &QComboBox::currentIndexChanged, this, [this](int i) { state_.monthIndex = i; });
    connect(cbMonth, &QComboBox::activated, this, [this] { cbMonthSelect(); });
    connect(seYear, &QSpinBox::valueChanged, this, [this] {
        state_.yearText = seYear->cleanText().toStdString();
        seYearChange();
    });
    connect(cbVidOp, &QComboBox::currentIndexChanged, this, [this](int i) { state_.payKindIndex = i; });
    connect(cbVidOp, &QComboBox::activated, this, [this] { cbVidOpChange(); });
    connect(rgpsGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (!checked)
            return;
        state_.mode = id;
        rgpsClick();
    });
    connect(rgStacGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            state_.stacIndex = id;
    });
    connect(deDQuorin, &QDateEdit::dateChanged, this, [this](QDate date) {
        state_.receptionDate = DateTime::fromDate(date.year(), date.month(), date.day());
    });
    connect(cbWind, &QCheckBox::toggled, this, [this](bool on) { state_.minimiseDuringRun = on; });
    connect(ch_OperAnaliz, &QCheckBox::toggled, this, [this](bool on) { state_.operAnaliz = on; });
    connect(cbMest, &QCheckBox::toggled, this, [this](bool on) { state_.cbMest = on; });
    connect(cbInog, &QCheckBox::toggled, this, [this](bool on) { state_.cbInog = on; });
    connect(dlb, &TDirectoryListBox::directoryChanged, this, &TfmQuorin::folderChanged);
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    state_.currentHospital = current.row();
            });
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { DBGrid1DblClick(); });
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmLPU->popup(DBGrid1->viewport()->mapToGlobal(pos)); });
    connect(flb, &QListWidget::itemClicked, this, [this] { flbClick(); });

    connect(btn1, &QPushButton::clicked, this, [this] { btn1Click(); });
    connect(bbGoDir, &QPushButton::clicked, this, [this] { bbGoDirClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(bbClose, &QPushButton::clicked, this, [this] { bbCloseClick(); });
    connect(bbQuorin, &QPushButton::clicked, this, [this] { bbQuorinClick(); });
    connect(N1, &QAction::triggered, this, [this] { N1Click(); });
    connect(N3, &QAction::triggered, this, [this] { markToUpload(MarkFilter::NotUploaded); });
    connect(N4, &QAction::triggered, this, [this] { markToUpload(MarkFilter::NotUploadedMest); });
    connect(N5, &QAction::triggered, this, [this] { markToUpload(MarkFilter::NotUploadedInog); });
    connect(N2, &QAction::triggered, this, [this] { N2Click(); });
}

void TfmQuorin::guarded(const std::function<void()>& body)
{
    std::string message;
    try {
        body();
        return;
    } catch (const RunAborted&) {
        // The step that stopped the run has told the user already.
    } catch (const std::exception& e) {
        message = e.what();
        if (message.empty())
            message = "Ошибка без описания.";
    } catch (...) {
        message = "Неизвестная ошибка.";
    }
    // What the failed step wrote is not kept.
    if (state_.ibtr && state_.ibtr->active()) {
        try {
            state_.ibtr->rollback();
        } catch (const std::exception& e) {
            message += "\nОткат транзакции не удался: " + std::string(e.what());
        }
    }
    if (message.empty())
        return;
    try {
        ui_.message("", message, ui::MessageIcon::Error);
    } catch (...) {
        // A box that cannot be shown must not take the window down.
    }
}

// ---------------------------------------------------------------- creation

void TfmQuorin::FormCreate()
{
    guarded([this] { formCreateSteps(); });
}

void TfmQuorin::formCreateSteps()
{
    const fs::path currentFolder = fs::current_path();

    // The settings file and what it says.
    const fs::path iniPath = ensureSettingsFile(currentFolder);
    state_.iniFile = std::make_unique<os::IniFile>(iniPath);
    const StartSettings s = readStartSettings(*state_.iniFile, currentFolder);
    const ConnectionSettings connection = readConnectionSettings(*state_.iniFile);

    dm_.caseDbPath = s.caseDbPath;
    fillPaymentKinds();
    state_.payKind = s.payKind;
    setPayKindIndex(s.payKind - 1);

    connectExpertiseDb(s.ibdBase, connection.firebirdUser, connection.firebirdPassword);

    if (s.prevPath && !dlb->setDirectory(q(*s.prevPath)))
        dlb->setDirectory(q(currentFolder.string()));
    if (s.stacType)
        setStacIndex(*s.stacType - 1);
    if (s.curLpuId)
        state_.curLpuId = *s.curLpuId;
    if (s.month)
        setMonthIndex(*s.month - 1);
    if (s.mode)
        setMode(*s.mode);

    // The central segment; the acts database only where it is in use.
    ConnectionSettings dmSettings = connection;
    if (!s.actsDbOn)
        dmSettings.aktConStr.clear();
    dm_.configure(dmSettings);

    state_.mainButtonOffered = s.whoIsLpu;
    if (s.whoIsLpu) {
        rgps->setEnabled(true);
        obQuorin->hide();
        bbQuorin->show();
    }
    state_.whoDetail = s.whoDetail;
    dm_.caseDbPathChanged = false;
    bbQuorin->setEnabled(mainButtonEnabled(state_.whoDetail, state_.mode));
    dm_.actsDbOn = s.actsDbOn;
    state_.diagnosticMode = s.diagnosticMode;
    auto registryKey = openStartRegistryKey();

    lbase->setText(q(state_.ibdbPath));
    if (seYear->value() == 0)
        seYear->setValue(QDate::currentDate().year());
    deDQuorin->setDate(QDate::currentDate());

    openHospitalListFor(state_.curLpuId);

    const DateTime exeDate = os::exeFileDate();
    state_.programVersion = programVersion(fileVersionText(os::executableFileVersion()));
    setWindowTitle(q(captionWithVersion(mainWindowCaption, state_.programVersion, exeDate)));
    state_.versionLine = versionLine(state_.programVersion, exeDate);

    flb->setMask(fileListMask);

    const fs::path exePath = os::executablePath();
    if (registryKey)
        writeStartRegistryValues(*registryKey,
                                 {exePath.string(), DateTime::today(), state_.ibdbPath, dm_.isOmsDomain, dm_.cmdUserName});
    state_.excelTemplateDir = readExcelTemplateDir(exePath.parent_path());

    ch_OperAnaliz->setVisible(state_.stacIndex == 0);
    ch_OperAnaliz->setChecked(false);

    state_.markedLpus.clear();

    const bool fund = state_.whoDetail == role::fund;
    btnUPL->setVisible(fund);
    cbMest->setVisible(fund);
    cbInog->setVisible(fund);
    DBGrid1->setToolTip(fund ? "DoubleClick Для выбора нескольких ЛПУ" : "");
    state_.multiSelect = fund;

    state_.formCreated = true;
}

void TfmQuorin::connectExpertiseDb(const std::string& path, const std::string& user, const std::string& password)
{
    closeHospitalList();
    state_.ibtr.reset();
    if (state_.ibdb)
        state_.ibdb->disconnect();
    state_.ibdb.reset();
    state_.ibdbPath = path;
    state_.ibdb = db::firebirdConnection({path, user, password, 1});
    state_.ibtr = std::make_unique<db::Transaction>(*state_.ibdb);
}

void TfmQuorin::fillPaymentKinds()
{
    QSignalBlocker block(cbVidOp);
    cbVidOp->clear();
    for (auto text : paymentKindTexts)
        cbVidOp->addItem(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    cbVidOp->setCurrentIndex(0);
    state_.payKindIndex = 0;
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
    closeHospitalList();
    if (!state_.ibdb || !state_.ibtr)
        throw std::runtime_error("База экспертизы не открыта: файл настроек quorin.ini не прочитан.");
    if (state_.ibdbPath.empty())
        throw std::runtime_error("Не указан путь к базе экспертизы: ключ IBDBase файла настроек quorin.ini пуст.");
    const DateTime dbeg = hospitalListDbeg(state_.monthIndex + 1, state_.yearText);
    if (!state_.ibdb->connected())
        state_.ibdb->connect();
    state_.hospitals = openHospitalList(*state_.ibtr, dbeg, state_.whoDetail);
    hospitalModel_->reload();
    setCurrentHospital(state_.hospitals.empty() ? -1 : 0);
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
    guarded([this] {
        if (reopensHospitalListOnMonthChange(state_.whoDetail))
            reopenHospitalList();
    });
}

void TfmQuorin::seYearChange()
{
    guarded([this] {
        if (state_.formCreated && reopensHospitalListOnMonthChange(state_.whoDetail))
            reopenHospitalList();
    });
}

void TfmQuorin::DBGrid1DblClick()
{
    guarded([this] {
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
    guarded([this, filter] {
        state_.markedLpus.mark(markingRows(state_.hospitals), filter, [this](size_t row) {
            setCurrentHospital(static_cast<int>(row));
            DBGrid1->viewport()->repaint();
        });
    });
}

void TfmQuorin::N2Click()
{
    guarded([this] {
        state_.markedLpus.clear();
        DBGrid1->viewport()->repaint();
    });
}

// ------------------------------------------------------------------ choices

void TfmQuorin::setMonthIndex(int index)
{
    QSignalBlocker block(cbMonth);
    cbMonth->setCurrentIndex(index >= 0 && index < cbMonth->count() ? index : -1);
    state_.monthIndex = index;
}

void TfmQuorin::setPayKindIndex(int index)
{
    QSignalBlocker block(cbVidOp);
    cbVidOp->setCurrentIndex(index >= 0 && index < cbVidOp->count() ? index : -1);
    state_.payKindIndex = index;
}

void TfmQuorin::setStacIndex(int index)
{
    if (index >= 0 && index < 4) {
        rgStacItems[index]->setChecked(true);
    } else {
        // A position outside the group ticks none of its items.
        rgStacGroup->setExclusive(false);
        for (auto* item : rgStacItems)
            item->setChecked(false);
        rgStacGroup->setExclusive(true);
    }
    state_.stacIndex = index;
}

void TfmQuorin::setMode(int mode)
{
    {
        QSignalBlocker block(rgpsGroup);
        if (mode >= 0 && mode < 2) {
            rgpsItems[mode]->setChecked(true);
        } else {
            rgpsGroup->setExclusive(false);
            for (auto* item : rgpsItems)
                item->setChecked(false);
            rgpsGroup->setExclusive(true);
        }
    }
    state_.mode = mode;
    // Setting the mode acts like choosing it.
    applyMode();
}

void TfmQuorin::cbVidOpChange()
{
    guarded([this] {
        state_.payKindIndex = cbVidOp->currentIndex();
        state_.payKind = state_.payKindIndex + 1;
        const PayKindEffect effect = payKindChosen(state_.payKindIndex, state_.stacIndex);
        if (effect.stacIndex != state_.stacIndex)
            setStacIndex(effect.stacIndex);
        rgStac->setEnabled(effect.stacEnabled);
        if (effect.hideOperAnaliz)
            ch_OperAnaliz->hide();
        if (effect.showOperAnaliz)
            ch_OperAnaliz->show();
    });
}

void TfmQuorin::rgpsClick()
{
    guarded([this] { applyMode(); });
}

void TfmQuorin::applyMode()
{
    bbQuorin->setText(q(mainButtonCaption(state_.mode)));
    bbQuorin->setEnabled(mainButtonEnabled(state_.whoDetail, state_.mode));
}

void TfmQuorin::storeChoices()
{
    state_.monthIndex = cbMonth->currentIndex();
    state_.yearText = seYear->cleanText().toStdString();
    state_.payKindIndex = cbVidOp->currentIndex();
    state_.stacIndex = rgStacGroup->checkedId();
    state_.mode = rgpsGroup->checkedId();
    const QDate date = deDQuorin->date();
    state_.receptionDate = DateTime::fromDate(date.year(), date.month(), date.day());
    // The folder list's own path: the label beside it may be shortened.
    state_.folder = dlb->directory().toStdString();
    state_.minimiseDuringRun = cbWind->isChecked();
    state_.operAnaliz = ch_OperAnaliz->isChecked();
    state_.cbMest = cbMest->isChecked();
    state_.cbInog = cbInog->isChecked();
    const QModelIndex current = DBGrid1->currentIndex();
    state_.currentHospital = current.isValid() ? current.row() : (state_.hospitals.empty() ? -1 : 0);
}

void TfmQuorin::showChoices()
{
    setMonthIndex(state_.monthIndex);
    int year = 0;
    const auto& text = state_.yearText;
    if (std::from_chars(text.data(), text.data() + text.size(), year).ec == std::errc()) {
        QSignalBlocker block(seYear);
        seYear->setValue(year);
    }
    setPayKindIndex(state_.payKindIndex);
    setStacIndex(state_.stacIndex);
    setMode(state_.mode);
    {
        QSignalBlocker block(deDQuorin);
        const DateTime date = state_.receptionDate;
        if (date.days() != 0)
            deDQuorin->setDate(QDate(date.year(), date.month(), date.day()));
    }
    if (q(state_.folder) != dlb->directory() && !dlb->setDirectory(q(state_.folder)))
        state_.folder = dlb->directory().toStdString();
    for (auto [box, on] : {std::pair{cbWind, state_.minimiseDuringRun}, std::pair{ch_OperAnaliz, state_.operAnaliz},
                           std::pair{cbMest, state_.cbMest}, std::pair{cbInog, state_.cbInog}}) {
        QSignalBlocker block(box);
        box->setChecked(on);
    }
    showHospitalList();
}

// ------------------------------------------------------------ folders, files

void TfmQuorin::folderChanged(const QString& directory)
{
    state_.folder = directory.toStdString();
    flb->setDirectory(directory);
    showFullPath();
}

void TfmQuorin::showFullPath()
{
    // For the eye only: the runs take the folder from the state.
    const int width = std::max(dlb->width(), 50);
    lbFullPath->setText(lbFullPath->fontMetrics().elidedText(dlb->directory(), Qt::ElideMiddle, width));
}

void TfmQuorin::bbGoDirClick()
{
    guarded([this] {
        const db::Row* row = state_.hospitalRow();
        if (!row)
            throw std::runtime_error("Не выбрано ЛПУ: список ЛПУ не открыт.");
        const std::string folder = hospitalFolder(*row, state_.stacIndex);
        if (!state_.iniFile)
            throw std::runtime_error("Файл настроек quorin.ini не открыт: корень папок реестров (REPPATH) неизвестен.");
        const std::string root = trimText(readRepPath(*state_.iniFile));
        const std::string path = findFolderPath(root, seYear->cleanText().toStdString(), state_.monthIndex + 1, folder);
        if (!dlb->setDirectory(q(path)))
            ui_.message("Ошибка", folderNotFoundText(path), ui::MessageIcon::Error);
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
    guarded([this] {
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
    guarded([this] {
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
    guarded([this] {
        storeChoices();
        reception::ReceptionContext ctx(state_, dm_, run_, ui_);
        try {
            reception::bbQuorinClick(ctx, hooks_);
        } catch (...) {
            showChoices();
            throw;
        }
        showChoices();
    });
}

// ---------------------------------------------------------- window events

void TfmQuorin::closeEvent(QCloseEvent* event)
{
    if (state_.diagnosticMode)
        guarded([this] { ui_.message("", "попытка закрыть приём (можно)"); });
    guarded([this] { formClose(); });
    event->accept();
}

void TfmQuorin::formClose()
{
    for (db::Connection* connection : {dm_.CS_base(), dm_.con1()})
        if (connection && connection->connected())
            connection->disconnect();
    // The settings file goes whatever happens to the last write.
    const std::unique_ptr<os::IniFile> iniFile = std::move(state_.iniFile);
    office_.reset();
    if (dm_.caseDbPathChanged && iniFile)
        iniFile->writeText(settingsSection, settingKey::vetrokasPath, dm_.caseDbPath);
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
