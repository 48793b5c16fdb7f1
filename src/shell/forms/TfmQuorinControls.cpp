// The main window's controls as designed, and what their signals call.

#include "shell/forms/TfmQuorin.h"

#include "common/Choices.h"
#include "shell/forms/FileControls.h"
#include "shell/forms/FormHelpers.h"
#include "shell/forms/HospitalGrid.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quorin::shell {

namespace {

// The text is decoded as UTF-8 by hand because the captions in this file are Cyrillic literals.
// The parent given to the constructor owns the button.
QPushButton* button(const char* text, const char* name, QWidget* parent)
{
    return named(new QPushButton(QString::fromUtf8(text), parent), name);
}

QLabel* label(const char* text, QWidget* parent)
{
    return new QLabel(QString::fromUtf8(text), parent);
}

} // namespace

// Each builder creates its controls as children of the window and hands back a layout that has no
// owner until it is added below. No choice is recorded while this runs, since connectHandlers
// attaches the signals separately; startFromDesign therefore comes last, when the controls it
// reads exist.
void TfmQuorin::buildControls()
{
    auto* top = buildPeriodBar();
    auto* second = buildChoiceBar();
    auto* left = buildFolderColumn();
    // The run controls go into the column that buildFolderColumn returned, so they stand under the
    // text area without a stretch of their own.
    left->addLayout(buildRunControls());
    buildHospitalGrid();

    auto* body = new QHBoxLayout;
    // The left column has the only stretch in this row, so extra window width goes to it and the
    // grid keeps its own size.
    body->addLayout(left, 1);
    body->addWidget(DBGrid1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(top);
    layout->addLayout(second);
    layout->addLayout(body, 1);

    startFromDesign();
}

// Top bar: the reporting period, the chosen folder, the settings and the
// fund's batch.
QHBoxLayout* TfmQuorin::buildPeriodBar()
{
    cbMonth = named(new QComboBox(this), "cbMonth");
    // The items follow the order of monthNames, and the month is taken as index + 1: index 0 is
    // month 1, index 11 is month 12. Reordering or inserting an item would shift the recorded
    // month.
    for (auto month : common::monthNames)
        cbMonth->addItem(q(month));
    // A combo box opens ten rows by default; twelve lets a year of months show without scrolling.
    cbMonth->setMaxVisibleItems(12);
    cbMonth->setCurrentIndex(0);
    seYear = named(new QSpinBox(this), "seYear");
    // Zero is allowed as "no year yet": formCreateSteps replaces a value of 0 with the current
    // year and leaves another value alone.
    seYear->setRange(0, 9999);
    seYear->setValue(0);
    lbFullPath = named(new QLabel(this), "lbFullPath");
    lbFullPath->setMinimumWidth(50);
    // With the horizontal hint ignored, a long path cannot widen the window; the label takes the
    // spare width of the bar, down to its minimum of 50.
    lbFullPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    btn1 = button("Настройки программы", "btn1", this);
    // This button and the two check boxes after it are shown only for the fund's role, which
    // applyRole decides once the settings are read.
    btnUPL = button("Выгрузить всех", "btnUPL", this);
    cbMest = named(new QCheckBox("Мест.", this), "cbMest");
    cbInog = named(new QCheckBox("Иног.", this), "cbInog");

    auto* bar = new QHBoxLayout;
    bar->addWidget(label("Отчетный \nпериод:", this));
    bar->addWidget(cbMonth);
    bar->addWidget(seYear);
    bar->addWidget(lbFullPath, 1);
    bar->addWidget(btn1);
    bar->addWidget(btnUPL);
    bar->addWidget(cbMest);
    bar->addWidget(cbInog);
    return bar;
}

// Second bar: the reception date, the mode and the payment kind.
QHBoxLayout* TfmQuorin::buildChoiceBar()
{
    deDQuorin = named(new QDateEdit(this), "deDQuorin");
    deDQuorin->setDisplayFormat("dd.MM.yyyy");
    deDQuorin->setCalendarPopup(true);
    // No handler hears this change yet, so startFromDesign puts today's date into the choices
    // separately.
    deDQuorin->setDate(QDate::currentDate());
    rgps = named(new QGroupBox("Отчет", this), "rgps");
    rgps->setEnabled(false); // enabled at a hospital's installation
    rgpsGroup = new QButtonGroup(this);
    auto* rgpsLayout = new QHBoxLayout(rgps);
    // The index becomes the button's id, and connectHandlers turns that id straight into
    // common::Mode. The order of modeTexts must therefore match the values of Mode.
    for (int i = 0; i < 2; ++i) {
        rgpsItems[i] = new QRadioButton(q(common::modeTexts[static_cast<size_t>(i)]), rgps);
        rgpsItems[i]->setObjectName(QString("rgps%1").arg(i));
        rgpsGroup->addButton(rgpsItems[i], i);
        rgpsLayout->addWidget(rgpsItems[i]);
    }
    // Checked before any handler is connected, so rgpsClick does not run here; startFromDesign
    // records Mode::Accept to go with this item.
    rgpsItems[0]->setChecked(true);
    // The list stays empty here. fillPaymentKinds fills it during FormCreate with the box's
    // signals blocked, and sets the payment kind in the choices itself.
    cbVidOp = named(new QComboBox(this), "cbVidOp");
    cbVidOp->setMinimumWidth(160);

    auto* bar = new QHBoxLayout;
    bar->addWidget(label("Дата приема:", this));
    bar->addWidget(deDQuorin);
    bar->addSpacing(12);
    bar->addWidget(rgps);
    bar->addSpacing(12);
    bar->addWidget(label("Вид оплаты:", this));
    bar->addWidget(cbVidOp);
    bar->addStretch(1);
    return bar;
}

// Left column: the drive, folder and file lists, and the text area with the
// workbook preview over it.
QVBoxLayout* TfmQuorin::buildFolderColumn()
{
    DriveComboBox1 = named(new TDriveComboBox(this), "DriveComboBox1");
    bbGoDir = button("Найти папку", "bbGoDir", this);
    dlb = named(new TDirectoryListBox(this), "dlb");
    dlb->setToolTip("ВНИМАНИЕ!!! Для открытия папки щелкните \"мышкой\" ДВА РАЗА!!!\n");
    flb = named(new TFileListBox(this), "flb");
    DriveComboBox1->bind(dlb);

    re = named(new QPlainTextEdit(this), "re");
    QFont courier("Courier New", 9);
    // Where Courier New is not installed, the hint asks for another typewriter face, so text laid
    // out in columns still lines up. Turning off line wrap below serves the same end.
    courier.setStyleHint(QFont::TypeWriter);
    courier.setFixedPitch(true);
    re->setFont(courier);
    re->setLineWrapMode(QPlainTextEdit::NoWrap);
    re->setReadOnly(true);
    re->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    re->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Created after the text area, so it stacks above it in the cell they share; it stays hidden
    // and disabled until there is a preview to show.
    Ole1 = named(new QTableWidget(this), "Ole1");
    Ole1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Ole1->setEnabled(false);
    Ole1->hide();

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

    auto* column = new QVBoxLayout;
    column->addLayout(driveRow);
    // The lists and the text share the height 2 to 3: of 500 pixels between them, 200 go to the
    // lists and 300 to the text, as far as their minimum sizes allow.
    column->addLayout(lists, 2);
    column->addLayout(textCell, 3);
    return column;
}

// Under the text area: the hospital type, the run options, the database and
// the buttons.
QVBoxLayout* TfmQuorin::buildRunControls()
{
    rgStac = named(new QGroupBox(" Стационар ", this), "rgStac");
    rgStacGroup = new QButtonGroup(this);
    auto* stacLayout = new QGridLayout(rgStac);
    // The index is again the button's id, which connectHandlers passes to stacTypeAt, so the
    // buttons must keep the order of stacTypes.
    for (int i = 0; i < 4; ++i) {
        rgStacItems[i] = new QRadioButton(q(common::stacTypes[static_cast<size_t>(i)].text), rgStac);
        rgStacItems[i]->setObjectName(QString("rgStac%1").arg(i));
        rgStacGroup->addButton(rgStacItems[i], i);
        // Fills the two rows column by column: 0 and 1 stand in the left column, 2 and 3 in the
        // right, so item 2 lands at row 0, column 1.
        stacLayout->addWidget(rgStacItems[i], i % 2, i / 2);
    }
    rgStacItems[0]->setChecked(true);
    // FormCreate leaves this box visible only when the hospital type is RoundTheClock, and
    // unchecks it.
    ch_OperAnaliz = named(new QCheckBox("Анализ расчёта операций", this), "ch_OperAnaliz");
    btChIng = button("Проверка иногородних", "btChIng", this);
    bbClose = button("Закрыть", "bbClose", this);
    lbase = named(new QLabel(this), "lbase");
    lbase->setStyleSheet("color: blue;");
    // As with the folder label, a long database path must not force the window wider.
    lbase->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    cbWind = named(new QCheckBox("Свернуть окно до окончания приема реестрa", this), "cbWind");
    bbQuorin = button("Принять", "bbQuorin", this);
    bbQuorin->hide(); // shown at a hospital's installation
    // Enter on the focused button starts the run, as Space does (outside a
    // dialog a button takes Enter only when told to).
    bbQuorin->setAutoDefault(true);
    // Hidden by applyRole at a hospital's installation, where bbQuorin is shown instead.
    obQuorin = button("Объединённый отчёт", "obQuorin", this);
    BitBtn1 = button("Печать", "BitBtn1", this);

    auto* checks = new QVBoxLayout;
    checks->addWidget(ch_OperAnaliz);
    checks->addWidget(btChIng);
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
    // The stretch keeps the run buttons at the left and pushes the close button to the right edge.
    buttons->addStretch(1);
    buttons->addWidget(bbClose);

    auto* controls = new QVBoxLayout;
    controls->addLayout(options);
    controls->addLayout(baseRow);
    controls->addLayout(buttons);
    return controls;
}

// Right: the hospital grid with its pop-up menu of marks.
void TfmQuorin::buildHospitalGrid()
{
    hospitalModel_ = new HospitalListModel(state_, this);
    DBGrid1 = named(new QTableView(this), "DBGrid1");
    // The model must be set before the column widths, since a header ignores a width for a section
    // it does not have. It also gives the grid the selection model that connectHandlers listens
    // to; setting another model later would replace that and lose the connection.
    DBGrid1->setModel(hospitalModel_);
    DBGrid1->setItemDelegate(new MarkedRowDelegate(*hospitalModel_, DBGrid1));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One whole row is selected at a time, which lets connectHandlers keep a single row number as
    // the current hospital.
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->setDefaultSectionSize(18);
    DBGrid1->verticalHeader()->setVisible(false);
    DBGrid1->setColumnWidth(0, 40);
    DBGrid1->setColumnWidth(1, 180);
    DBGrid1->setColumnWidth(2, 55);
    DBGrid1->setColumnWidth(3, 28);
    DBGrid1->setColumnWidth(4, 28);
    // The five columns take 40 + 180 + 55 + 28 + 28 = 331 pixels, so this minimum shows them all
    // with 9 left over for the frame.
    DBGrid1->setMinimumWidth(340);
    // Under this policy a right click emits customContextMenuRequested, which connectHandlers
    // answers by opening pmLPU; with the default policy the menu would not open.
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
}

// The choices start as the controls are designed.
void TfmQuorin::startFromDesign()
{
    // The controls got their first values with nothing connected, so those values are copied into
    // the choices here by hand; from then on the handlers keep them in step.
    auto& choices = state_.choices;
    choices.month = cbMonth->currentIndex() + 1;
    choices.yearText = seYear->cleanText().toStdString();
    // The box has no items yet, so its index is -1 here; fillPaymentKinds sets the kind again once
    // the list is filled.
    choices.payKind = common::paymentKindAt(cbVidOp->currentIndex());
    // This and the mode below are constants, not read from the radio buttons, so they have to
    // agree with the items checked at index 0.
    choices.stacType = common::StacType::RoundTheClock;
    choices.mode = common::Mode::Accept;
    choices.receptionDate = DateTime::today();
    // The file list starts in the same folder as the directory list, and that folder is recorded
    // as the chosen one.
    flb->setDirectory(dlb->directory());
    choices.folder = dlb->directory().toStdString();
    showFullPath();
}

void TfmQuorin::connectHandlers()
{
    // The lambdas hold this reference into state_, a member of the window. Call this after
    // buildControls, as it uses the controls and the grid's selection model. Where a handler both
    // records a choice and calls a method, the choice is written first, so the method finds the
    // new value.
    auto& choices = state_.choices;
    // What the controls show is kept in the choices as it changes.
    connect(cbMonth, &QComboBox::currentIndexChanged, this, [&choices](int i) { choices.month = i + 1; });
    // The activated signal comes only from the user's pick, even of the same month, and after
    // currentIndexChanged; a month set by code changes the choice without running cbMonthSelect.
    connect(cbMonth, &QComboBox::activated, this, [this] { cbMonthSelect(); });
    // Unlike activated, valueChanged also comes when code sets the year, so seYearChange runs then
    // too.
    connect(seYear, &QSpinBox::valueChanged, this, [this, &choices] {
        choices.yearText = seYear->cleanText().toStdString();
        seYearChange();
    });
    connect(cbVidOp, &QComboBox::currentIndexChanged, this,
            [&choices](int i) { choices.payKind = common::paymentKindAt(i); });
    connect(cbVidOp, &QComboBox::activated, this, [this] { cbVidOpChange(); });
    // Switching modes toggles two buttons, one off and one on. Only the one turned on counts;
    // otherwise the mode just left could be recorded and rgpsClick would run twice.
    connect(rgpsGroup, &QButtonGroup::idToggled, this, [this, &choices](int id, bool checked) {
        if (!checked)
            return;
        choices.mode = common::Mode{id};
        rgpsClick();
    });
    connect(rgStacGroup, &QButtonGroup::idToggled, this, [&choices](int id, bool checked) {
        if (checked)
            choices.stacType = common::stacTypeAt(id);
    });
    connect(deDQuorin, &QDateEdit::dateChanged, this, [&choices](QDate date) {
        choices.receptionDate = DateTime::fromDate(date.year(), date.month(), date.day());
    });
    connect(cbWind, &QCheckBox::toggled, this, [&choices](bool on) { choices.minimiseDuringRun = on; });
    connect(ch_OperAnaliz, &QCheckBox::toggled, this, [&choices](bool on) { choices.operAnaliz = on; });
    connect(cbMest, &QCheckBox::toggled, this, [&choices](bool on) { choices.cbMest = on; });
    connect(cbInog, &QCheckBox::toggled, this, [&choices](bool on) { choices.cbInog = on; });
    connect(dlb, &TDirectoryListBox::directoryChanged, this, &TfmQuorin::folderChanged);
    // When no row is current the index is invalid, and the last row number is kept instead of
    // becoming -1.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    state_.currentHospital = current.row();
            });
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { DBGrid1DblClick(); });
    // For a scrolling view the position is relative to the viewport, so it is mapped from there;
    // mapping from the grid itself would put the menu off by the height of the header.
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmLPU->popup(DBGrid1->viewport()->mapToGlobal(pos)); });
    connect(flb, &QListWidget::itemClicked, this, [this] { flbClick(); });

    connect(btn1, &QPushButton::clicked, this, [this] { btn1Click(); });
    connect(bbGoDir, &QPushButton::clicked, this, [this] { bbGoDirClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(bbClose, &QPushButton::clicked, this, [this] { bbCloseClick(); });
    connect(bbQuorin, &QPushButton::clicked, this, [this] { bbQuorinClick(); });
    connect(obQuorin, &QPushButton::clicked, this, [this] { obQuorinClick(); });
    connect(btnUPL, &QPushButton::clicked, this, [this] { btnUPLClick(); });
    connect(btChIng, &QPushButton::clicked, this, [this] { btChIngClick(); });
    connect(N1, &QAction::triggered, this, [this] { N1Click(); });
    // The three marking actions share one routine and differ only in the filter they pass.
    connect(N3, &QAction::triggered, this, [this] { markToUpload(MarkFilter::NotUploaded); });
    connect(N4, &QAction::triggered, this, [this] { markToUpload(MarkFilter::NotUploadedMest); });
    connect(N5, &QAction::triggered, this, [this] { markToUpload(MarkFilter::NotUploadedInog); });
    connect(N2, &QAction::triggered, this, [this] { N2Click(); });
}

} // namespace quorin::shell
