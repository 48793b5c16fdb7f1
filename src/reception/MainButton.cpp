#include "reception/MainButton.h"

#include "common/ConnectionFailure.h"
#include "common/RunAborted.h"
#include "common/ReportPeriod.h"
#include "common/SettingKeys.h"
#include "common/TextUtils.h"
#include "platform/os/FileNames.h"
#include "platform/os/IniFile.h"
#include "platform/ui/Ui.h"
#include "reception/WorkFolder.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace quorin::reception {

using common::Mode;
using common::PaymentKind;
using common::Role;
using common::SourceFormat;
namespace settingKey = common::settingKey;

namespace {

// The choices go into the settings file, each at once, before any refusal; a
// hospital is saved only when one is chosen.
void saveChoices(ReceptionContext& ctx)
{
    const auto& request = ctx.request;
    if (!ctx.iniFile)
        throw std::runtime_error("Файл настроек quorin.ini не открыт: выбор не может быть сохранён, приём не начат.");
    auto& ini = *ctx.iniFile;
    const auto section = common::settingsSection;
    if (request.hospital)
        ini.writeInteger(section, settingKey::prevLpu, static_cast<int>((*request.hospital)["ID"].toInt()));
    ini.writeText(section, settingKey::prevPath, request.folder);
    ini.writeInteger(section, settingKey::prevOplat, static_cast<int>(request.payKind));
    ini.writeInteger(section, settingKey::prevMode, static_cast<int>(request.mode));
    ini.writeInteger(section, settingKey::prevMonth, request.month);
    ini.writeInteger(section, settingKey::prevTs, static_cast<int>(request.stacType));
    ini.writeInteger(section, settingKey::prevYear, common::strToInt(request.yearText));
}

// The program reads and writes numbers with a ".": any other separator is
// refused with the box that says how to change it.
bool decimalPointAccepted(ReceptionContext& ctx, const MainButtonHooks& hooks)
{
    if (hooks.decimalSeparator() == ".")
        return true;
    ctx.ui.message("Предупреждение",
                   "Для корректной работы программы необходимо, чтобы системный разделитель целой и дробной части\n"
                   "был равен \"точке\". Установите через \"Панель управления - Язык и региональные стандарты\"",
                   ui::MessageIcon::Warning);
    return false;
}

void deleteOnechcost(ReceptionContext& ctx, const fs::path& folder)
{
    const fs::path file = folder / "onechcost.dat";
    std::error_code ec;
    if (!fs::exists(file, ec))
        return;
    if (!fs::remove(file, ec) || ec)
        ctx.ui.message("", "Не удалось удалить файл: " + file.string() + "\n" + "код ошибки - " + ec.message());
}

// Copies the DBF package of the registry folder into the two insurer folders
// of the distribution folder; nothing already there is overwritten.
void copyPackageForInsurers(ReceptionContext& ctx, std::string_view payKindFolder)
{
    auto& exchange = ctx.run.exchange;
    const fs::path root = ctx.request.folder;
    exchange.repnsLocal.clear();
    exchange.repnsInog.clear();
    std::error_code ec;
    const fs::path distribution = root / "Отчет по стационару";
    fs::create_directories(distribution, ec);
    const common::StacTypeInfo* type = common::stacTypeInfo(ctx.request.stacType);
    exchange.stacTypeFolder = type ? std::string(type->typeFolder) : "";

    const fs::path kindFolder = root / payKindFolder;
    deleteOnechcost(ctx, kindFolder);
    for (const char* insurer : {"Орлинта", "Тиберон", "Кварема", "Иногородние"})
        deleteOnechcost(ctx, kindFolder / exchange.stacTypeFolder / insurer);

    const fs::path typeFolder = distribution / exchange.stacTypeFolder;
    for (const char* insurer : {"Орлинта", "Кварема"})
        fs::create_directories(typeFolder / insurer, ec);

    for (const char* insurer : {"Орлинта", "Кварема"}) {
        for (const char* name : {"stacion.dbf", "mtl.dbf", "operat.dbf", "parents.dbf", "mtlusl.dbf"}) {
            const auto source = os::findFileCaseInsensitive(root, name);
            if (!source)
                continue;
            // copy_options::none refuses an existing target; a failed copy is not reported.
            fs::copy_file(*source, typeFolder / insurer / name, fs::copy_options::none, ec);
        }
    }
}

// The exchange set-up decides whether zipped XML registries are exchanged; a
// forming run of a DBF package copies it for the insurers; an exchange needs
// the central segment.
void setUpExchange(ReceptionContext& ctx, const MainButtonHooks& hooks)
{
    auto& exchange = ctx.run.exchange;
    hooks.prepareExchange(ctx, exchange::ExchangeSetUp::Reception);
    exchange.sourceFormat = exchange.xmlExchange ? SourceFormat::Xml : SourceFormat::None;

    if (ctx.request.mode == Mode::Form) {
        const common::PaymentKindInfo* kind = common::paymentKindInfo(ctx.request.payKind);
        if (kind && !kind->folder.empty() && !exchange.xmlExchange)
            copyPackageForInsurers(ctx, kind->folder);
    }

    connectCentralSegment(ctx);
}

// The run of the payment kind (the file-choice dialog may have changed it);
// none when zipped registries were found and the dialog was not confirmed.
void startRunOfPaymentKind(ReceptionContext& ctx, const MainButtonHooks& hooks)
{
    const auto& exchange = ctx.run.exchange;
    if (!exchange.exchangeConfirmed && exchange.xmlExchange)
        return;
    switch (ctx.request.payKind) {
    case PaymentKind::Oms:
    case PaymentKind::Vmp:
    case PaymentKind::Rehab:
        hooks.receiveReport(ctx);
        break;
    case PaymentKind::Budget:
        if (hooks.receiveBudgetReport)
            hooks.receiveBudgetReport(ctx);
        break;
    default:
        break;
    }
}

// After the run: the acts database goes, the work folder that the exchange
// set-up made goes when the run left nothing in it, the fund's and the
// insurers' lists show the new counts, the progress window closes.
void tidyUp(ReceptionContext& ctx, const MainButtonHooks& hooks)
{
    disconnectActsDatabase(ctx);
    if (!ctx.run.exchange.workDir.empty())
        removeEmptyWorkFolder(fs::path(ctx.run.exchange.workDir) / "temp");
    if (ctx.request.role != Role::Hospital && ctx.request.payKind != PaymentKind::Paid)
        hooks.reopenHospitalList();
    ctx.ui.closeProgress();
}

} // namespace

void clearPreviousRun(common::RunState& run)
{
    run.exchange.batchRun = false;
    run.checks.repeatRejected = false;
    run.exchange.isRepeatRegistry = false;
    run.exchange.repeatIndex = 0;
    run.exchange.zipKindFound = true;
    run.checks.checkErrors.clear();
    run.checks.casesWithSanctionSum.clear();
    run.costing.zeroCostCases.clear();
    run.exchange.xmlExchange = false;
}

void setRunPeriod(ReceptionContext& ctx)
{
    auto& request = ctx.request;
    ctx.run.act.actTotals.reset();
    if (!request.hospital)
        throw std::runtime_error("Не выбрано ЛПУ: список ЛПУ не открыт.");
    request.curLpuId = (*request.hospital)["ID"].toInt();
    const common::ReportPeriod period =
        common::setReportPeriod(request.month, request.yearText, request.payKind, request.curLpuId);
    request.dPS = period.dPS;
    request.dPP = period.dPP;
}

void openOperationAnalysis(ReceptionContext& ctx)
{
    auto& request = ctx.request;
    auto& run = ctx.run;
    if (request.operAnaliz && request.stacType == common::StacType::RoundTheClock) {
        const fs::path file = fs::path(request.folder) / "AnalizOperat.txt";
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        if (!out)
            throw std::runtime_error("Не удалось создать файл " + file.string() + ": " + std::strerror(errno));
        run.costing.analizOperatOn = true;
        run.costing.analizOperatPath = file.string();
    } else {
        run.costing.analizOperatOn = false;
    }
}

bool connectActsDatabase(ReceptionContext& ctx, ActsFailure failure)
{
    auto& dm = ctx.dm;
    if (!dm.actsDbOn)
        return true;
    // Why it failed, naming the key of the setting; a setting the driver
    // cannot read has its own box, which names the key.
    std::string reason;
    try {
        if (dm.con1()) {
            common::connectTo(*dm.con1(), common::SettingDatabase::Acts);
            return true;
        }
        if (dm.actsRefusal().empty())
            reason = "Пуст " + common::settingKeyText(common::settingKey::aktConStr) + ".";
    } catch (const common::ConnectionFailure& e) {
        reason = e.what();
    } catch (const common::RunAborted&) {
        throw; // a close or a signal left the wait: the run stops
    } catch (const std::exception&) {
        // said by the box below
    }
    if (!dm.actsRefusal().empty())
        ctx.ui.message("Ошибка подключения", dm.actsRefusal(), ui::MessageIcon::Warning);
    if (failure == ActsFailure::SwitchOff) {
        dm.actsDbOn = false;
        dm.setActsConnectionString("");
    }
    ctx.ui.message("Ошибка подключения",
                   "Необходимо подключение к базе актов!Проверьте настройки подключения и перезапустите программу" +
                       (reason.empty() ? std::string() : "\n\n" + reason),
                   ui::MessageIcon::Warning);
    return false;
}

void disconnectActsDatabase(ReceptionContext& ctx)
{
    if (ctx.dm.con1() && ctx.dm.con1()->connected())
        ctx.dm.con1()->disconnect();
}

void connectCentralSegment(ReceptionContext& ctx)
{
    auto& dm = ctx.dm;
    if (ctx.run.exchange.xmlExchange && dm.hasCsBasePath() && !(dm.CS_base() && dm.CS_base()->connected()))
        dm.reconnectCsBase();
}

MainButtonHooks MainButtonHooks::standard()
{
    MainButtonHooks hooks;
    hooks.prepareExchange = [](ReceptionContext& ctx, exchange::ExchangeSetUp mode) {
        exchange::prepareExchange(mode, ctx.request, ctx.run.exchange, ctx.dm.ibdb(), ctx.ui);
    };
    hooks.receiveReport = [](ReceptionContext& ctx) { reception::receiveReport(ctx); };
    hooks.reopenHospitalList = [] {};
    hooks.decimalSeparator = [] { return std::string(std::localeconv()->decimal_point); };
    return hooks;
}

void bbQuorinClick(ReceptionContext& ctx, const MainButtonHooks& hooks)
{
    clearPreviousRun(ctx.run);
    saveChoices(ctx);
    if (!decimalPointAccepted(ctx, hooks))
        return;
    setRunPeriod(ctx);
    openOperationAnalysis(ctx);
    if (!connectActsDatabase(ctx))
        return;
    setUpExchange(ctx, hooks);
    startRunOfPaymentKind(ctx, hooks);
    tidyUp(ctx, hooks);
}

} // namespace quorin::reception
