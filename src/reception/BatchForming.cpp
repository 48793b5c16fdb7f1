#include "reception/BatchForming.h"

#include "common/ReportPeriod.h"
#include "common/SettingKeys.h"
#include "common/TextUtils.h"
#include "exchange/RegistryOutput.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/os/Account.h"
#include "platform/os/FileNames.h"
#include "platform/os/Files.h"
#include "platform/os/IniFile.h"
#include "platform/ui/Ui.h"
#include "reception/Distribution.h"

#include <algorithm>
#include <array>
#include <set>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace quorin::reception {

using common::Mode;
using common::PaymentKind;

namespace {

// The hospital types of a hospital's accepted registries of a month whose
// ward stays are paid the registry's way, with the number of their cases.
// The registries come first and their cases and stays by their keys: the
// outer joins fix that order whatever the index statistics say, where the
// engine would read every stay of the database (the condition on the stay
// keeps only the rows the inner joins kept).
constexpr const char* ibq4 = "select l.upload_dir, r.tip_stac, count(distinct s.id_ill) cnt\n"
                             "from reports r\n"
                             "join lpu l on l.id = r.lpu\n"
                             "left join stacion s on s.repn = r.repn\n"
                             "left join mtl m on m.id_ill = s.id_ill\n"
                             "where r.see1 = 1 and r.see2 = 1 and m.oplat = r.oplat and r.oplat = :oplat\n"
                             "  and r.date_beg = :dbeg and r.lpu = :lpu\n"
                             "group by l.upload_dir, r.tip_stac";

constexpr std::array<PaymentKind, 3> kBatchKinds = {PaymentKind::Oms, PaymentKind::Vmp, PaymentKind::Rehab};

// batchRun holds while the batch works, however it ends; the acts database
// goes with it.
class BatchScope {
public:
    explicit BatchScope(ReceptionContext& ctx) : ctx_(ctx) { ctx_.run.exchange.batchRun = true; }
    ~BatchScope()
    {
        ctx_.run.exchange.batchRun = false;
        try {
            disconnectActsDatabase(ctx_);
        } catch (...) {
            // Letting go of a connection that has failed must not hide why the batch ended.
        }
    }
    BatchScope(const BatchScope&) = delete;
    BatchScope& operator=(const BatchScope&) = delete;

private:
    ReceptionContext& ctx_;
};

void savePrevMonth(ReceptionContext& ctx)
{
    if (!ctx.iniFile)
        throw std::runtime_error("Файл настроек quorin.ini не открыт: выбор не может быть сохранён, выгрузка не начата.");
    ctx.iniFile->writeInteger(common::settingsSection, common::settingKey::prevMonth, ctx.request.month);
}

std::string withoutTrailingSeparator(std::string text)
{
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// Whether `inner` is `outer` or lies inside it, by their components.
bool within(const fs::path& inner, const fs::path& outer)
{
    return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

// The work folder is emptied whole before and after every run: a setting
// that names the root, the home folder or a folder above it, or a folder
// relative to wherever the program was started would take far more than the
// batch's own files.
void checkWorkFolder(const fs::path& folder)
{
    const std::string text = withoutTrailingSeparator(common::trimText(folder.string()));
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(text, ec);
    if (text.empty() || !fs::path(text).is_absolute() || resolved == resolved.root_path() ||
        within(fs::weakly_canonical(os::homeFolder(), ec), resolved))
        throw std::runtime_error("Рабочая папка выгрузки \"" + text + "\" (ключ " +
                                 std::string(common::settingKey::batchWorkDir) +
                                 " файла quorin.ini) не может быть очищена: укажите отдельную папку.");
}

// Empties the work folder, or makes it. A folder that cannot be emptied
// stops the batch: its old packages would otherwise be uploaded again.
void emptyWorkFolder(const fs::path& folder)
{
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(folder, ec))) {
        fs::create_directories(folder, ec);
        if (ec)
            throw std::runtime_error("Не удалось создать рабочую папку выгрузки " + folder.string() + ": " +
                                     ec.message());
        return;
    }
    if (!os::clearFolder(folder))
        throw std::runtime_error("Не удалось очистить рабочую папку выгрузки " + folder.string());
}

// The hospital types of the hospital's accepted registries of the chosen
// month and the kind; none when it has none.
std::vector<int> acceptedStacTypes(ReceptionContext& ctx, PaymentKind kind)
{
    db::Connection* ibdb = ctx.dm.ibdb();
    if (!ibdb)
        throw std::runtime_error("База экспертизы не открыта: файл настроек quorin.ini не прочитан.");
    db::Transaction reading(*ibdb, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Statement query(reading, ibq4, "Выгрузка: реестры ЛПУ за месяц");
    query.set("oplat", static_cast<int>(kind))
        .set("dbeg", common::chosenMonthStart(ctx.request.month, ctx.request.yearText))
        .set("lpu", ctx.request.curLpuId);
    std::vector<int> types;
    for (const auto& row : query.all())
        types.push_back(static_cast<int>(row["TIP_STAC"].intOr(0)));
    return types;
}

// The recipient's folder of a forming run by its number among the recipients.
std::optional<fs::path> recipientFolder(std::int32_t partyNo)
{
    switch (partyNo) {
    case 1:
        return fs::path("2778");
    case 2:
        return fs::path("2779");
    case 3:
        return fs::path(std::string(exchange::outOfTerritoryFolder));
    default:
        return std::nullopt;
    }
}

// A package name comes from the database: one that could reach outside the
// upload folder is not copied.
bool plainFileName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos;
}

// Copies the package of each recipient of the run (each recipient name
// once) from the work folder's period folder, or from "temp" when the run
// left none, into the upload folder. A package already there is kept; one
// that is missing or cannot be copied is skipped.
void copyPackages(const ReceptionContext& ctx, const UploadBatch& batch)
{
    const auto& exchange = ctx.run.exchange;
    if (exchange.senders.empty())
        return;
    const auto& request = ctx.request;
    // The run names the period folder with the month in lower case.
    const fs::path from =
        os::findFolderCaseInsensitive(batch.workDir,
                                      periodFolderName(exchange.payKindFolder, request.month, request.yearText))
            .value_or(batch.workDir / "temp");
    std::set<std::string> taken;
    for (const auto& recipient : exchange.senders[0].recipients) {
        if (!taken.insert(recipient.partyName).second)
            continue;
        const auto folder = recipientFolder(recipient.partyNo);
        if (!folder || recipient.fileSets.empty())
            continue;
        const std::string name = exchange::packageName(recipient.fileSets[0]);
        if (plainFileName(name))
            os::copyFile(from / *folder / (name + ".zip"), batch.uploadDir / (name + ".zip"), true);
    }
}

// One forming run: the hospital and kind, what the previous run left, the
// period of the chosen month; nothing when the hospital has no accepted
// registries of the kind.
void formKind(ReceptionContext& ctx, const UploadBatch& batch, const MainButtonHooks& hooks, std::int64_t lpuId,
              PaymentKind kind)
{
    auto& request = ctx.request;
    auto& exchange = ctx.run.exchange;
    request.payKind = kind;
    request.curLpuId = lpuId;
    request.hospital = batch.hospitalRow ? batch.hospitalRow(lpuId) : std::nullopt;
    ctx.run.checks.repeatRejected = false;
    exchange.isRepeatRegistry = false;
    exchange.repeatIndex = 0;
    exchange.zipKindFound = true;
    const std::vector<int> types = acceptedStacTypes(ctx, kind);
    exchange.withRoundClock = exchange.withDayCare = false;
    if (types.empty())
        return;

    request.mode = Mode::Form;
    ctx.run.costing.zeroCostCases.clear();
    exchange.payKindFolder = std::string(common::paymentKindInfo(kind)->folder);
    emptyWorkFolder(batch.workDir);
    request.folder = withoutTrailingSeparator(batch.workDir.string());
    for (const int type : types)
        (type == static_cast<int>(common::StacType::RoundTheClock) ? exchange.withRoundClock : exchange.withDayCare) =
            true;
    const common::ReportPeriod period = common::setReportPeriod(request.month, request.yearText, kind, lpuId);
    request.dPS = period.dPS;
    request.dPP = period.dPP;

    hooks.prepareExchange(ctx, exchange::ExchangeSetUp::Batch);
    exchange.sourceFormat = exchange.xmlExchange ? common::SourceFormat::Xml : common::SourceFormat::None;
    connectCentralSegment(ctx);
    hooks.receiveReport(ctx);
    copyPackages(ctx, batch);
    emptyWorkFolder(batch.workDir);
}

} // namespace

void btnUPLClick(ReceptionContext& ctx, const UploadBatch& batch, const MainButtonHooks& hooks)
{
    BatchScope scope(ctx);
    savePrevMonth(ctx);
    if (!ctx.request.cbMest && !ctx.request.cbInog) {
        ctx.ui.message("", "Не выбран ни один из вариантов выгрузки (Мест., Иног.)");
        return;
    }
    if (batch.markedLpus.empty()) {
        ctx.ui.message("", "Не выбраны ЛПУ для выгрузки.\nДля выбора нужных ЛПУ используйте DblClick");
        return;
    }
    checkWorkFolder(batch.workDir);
    if (!connectActsDatabase(ctx, ActsFailure::KeepOn))
        return;
    for (const auto& id : batch.markedLpus)
        for (const PaymentKind kind : kBatchKinds)
            formKind(ctx, batch, hooks, common::strToInt64(id), kind);
}

} // namespace quorin::reception
