// The main window's creation and close: the settings, the databases, the role,
// the record of the start.

#include "shell/forms/TfmQuorin.h"

#include "common/DataModule.h"
#include "platform/office/Office.h"
#include "platform/os/Executable.h"
#include "platform/os/FileVersion.h"
#include "platform/os/IniFile.h"
#include "shell/MainWindowRules.h"
#include "shell/Settings.h"
#include "shell/StartRegistry.h"
#include "shell/Version.h"
#include "shell/forms/FileControls.h"
#include "shell/forms/FormHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableView>

namespace fs = std::filesystem;

namespace quorin::shell {

using common::Role;

void TfmQuorin::FormCreate()
{
    guarded([this] { formCreateSteps(); });
}

// A step that fails ends the creation there, with its message; the window
// comes up all the same with what the steps before it set.
void TfmQuorin::formCreateSteps()
{
    const fs::path currentFolder = fs::current_path();

    const fs::path iniPath = ensureSettingsFile(currentFolder);
    state_.iniFile = openSettingsFile(iniPath);
    const StartSettings s = readStartSettings(*state_.iniFile, currentFolder);
    const ConnectionSettings connection = readConnectionSettings(*state_.iniFile);

    dm_.caseDbPath = s.caseDbPath;
    fillPaymentKinds();
    setPayKind(s.payKind);
    connectExpertiseDb(s.ibdBase, connection.firebirdUser, connection.firebirdPassword);
    applyStartSettings(s, currentFolder);
    // The central segment; the acts database only where it is in use.
    ConnectionSettings dmSettings = connection;
    if (!s.actsDbOn)
        dmSettings.aktConStr.clear();
    dm_.configure(dmSettings);
    applyRole(s);

    lbase->setText(q(dm_.ibdbPath()));
    if (seYear->value() == 0)
        seYear->setValue(QDate::currentDate().year());
    deDQuorin->setDate(QDate::currentDate());

    openHospitalListFor(state_.choices.curLpuId);
    recordStart();

    ch_OperAnaliz->setVisible(state_.choices.stacType == common::StacType::RoundTheClock);
    ch_OperAnaliz->setChecked(false);
    state_.markedLpus.clear();
    state_.formCreated = true;
}

// The choices of the last run, where the settings keep them.
void TfmQuorin::applyStartSettings(const StartSettings& s, const fs::path& currentFolder)
{
    if (s.prevPath && !dlb->setDirectory(q(*s.prevPath)))
        dlb->setDirectory(q(currentFolder.string()));
    if (s.stacType)
        setStacType(*s.stacType);
    if (s.curLpuId)
        state_.choices.curLpuId = *s.curLpuId;
    if (s.month)
        setMonth(*s.month);
    if (s.mode)
        setMode(*s.mode);
}

// The buttons and marks of the installation's role.
void TfmQuorin::applyRole(const StartSettings& s)
{
    auto& choices = state_.choices;
    choices.mainButtonOffered = s.whoIsLpu;
    if (s.whoIsLpu) {
        rgps->setEnabled(true);
        obQuorin->hide();
        bbQuorin->show();
    }
    choices.role = s.whoDetail;
    dm_.caseDbPathChanged = false;
    bbQuorin->setEnabled(mainButtonEnabled(choices.role, choices.mode));
    dm_.actsDbOn = s.actsDbOn;
    state_.diagnosticMode = s.diagnosticMode;

    const bool fund = choices.role == Role::Fund;
    btnUPL->setVisible(fund);
    cbMest->setVisible(fund);
    cbInog->setVisible(fund);
    DBGrid1->setToolTip(fund ? "DoubleClick Для выбора нескольких ЛПУ" : "");
    state_.multiSelect = fund;
}

// The version in the caption, the start in the machine-wide store, the
// spreadsheet templates beside the executable.
void TfmQuorin::recordStart()
{
    auto registryKey = openStartRegistryKey();
    const DateTime exeDate = os::exeFileDate();
    dm_.programVersion = programVersion(fileVersionText(os::executableFileVersion()));
    setWindowTitle(q(captionWithVersion(mainWindowCaption, dm_.programVersion, exeDate)));
    dm_.versionLine = versionLine(dm_.programVersion, exeDate);

    flb->setMask(fileListMask);

    const fs::path exePath = os::executablePath();
    if (registryKey)
        writeStartRegistryValues(*registryKey,
                                 {exePath.string(), DateTime::today(), dm_.ibdbPath(), dm_.isOmsDomain, dm_.cmdUserName});
    dm_.excelTemplateDir = readExcelTemplateDir(exePath.parent_path());
}

void TfmQuorin::connectExpertiseDb(const std::string& path, const std::string& user, const std::string& password)
{
    closeHospitalList();
    dm_.setExpertiseDatabase(path, user, password);
}

void TfmQuorin::fillPaymentKinds()
{
    QSignalBlocker block(cbVidOp);
    cbVidOp->clear();
    for (const auto& kind : common::paymentKinds)
        cbVidOp->addItem(q(kind.text));
    cbVidOp->setCurrentIndex(0);
    state_.choices.payKind = common::paymentKindAt(0);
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

} // namespace quorin::shell
