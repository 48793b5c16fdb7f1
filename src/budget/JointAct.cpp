#include "budget/JointAct.h"

#include "budget/ActSheet.h"
#include "common/Choices.h"
#include "common/DataModule.h"
#include "common/ReportPeriod.h"
#include "common/TextUtils.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/os/FileNames.h"
#include "platform/ui/Ui.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace quorin::budget {

namespace fs = std::filesystem;
using common::StacType;

namespace {

constexpr int firstRow = 3; // the template's own lines stand above it

// The registry of one hospital type whose act the joint act takes: the
// hospital's OMS registry of the local population for the month, the latest
// received or formed first.
constexpr const char* file_osh =
    "select first 1 FILE_OSH from REPORTS "
    "where LPU = :lpu and DATE_BEG = :db and OPLAT = :oplat and TIP_STAC = :ts and INOGOR = '0' "
    "order by DATE_PR desc, REPN desc";

// The act files of the registries found, by hospital type in order. One XML
// reception writes one act for all its types and every registry row names it:
// an act is taken once, where the first type that names it stands.
std::vector<fs::path> findActs(common::TDM& dm, std::int64_t lpuId, DateTime dPS)
{
    dm.connectIbdb();
    db::Transaction tr(*dm.ibdb(), {db::Isolation::ReadCommitted, true});
    db::Statement lookup(tr, file_osh, "Поиск актов для объединенного акта");
    lookup.set("lpu", lpuId)
        .set("db", common::periodStartMonth(dPS))
        .set("oplat", static_cast<int>(common::PaymentKind::Oms));
    std::vector<fs::path> acts;
    for (StacType type : {StacType::RoundTheClock, StacType::DayPolyclinic, StacType::AtHome, StacType::DayHospital}) {
        lookup.set("ts", static_cast<int>(type));
        if (const auto row = lookup.maybeOne()) {
            fs::path act = common::trimText((*row)["FILE_OSH"].textOr(""));
            if (std::find(acts.begin(), acts.end(), act) == acts.end())
                acts.push_back(std::move(act));
        }
    }
    tr.commit();
    return acts;
}

// The action's office and its workbook; the workbook closes first.
struct JointSheet {
    std::unique_ptr<office::Office> office;
    std::optional<office::Workbook> book;
};

// The office with the template open; nullopt when the template is missing or
// the office fails to start or to open it, which ends the action without a
// word (the office, if any, then quits).
std::optional<JointSheet> openTemplate(const std::string& templateDir, const JointActHooks& hooks)
{
    const auto found = os::findFileCaseInsensitive(templateDir, "act.xlt");
    if (!found)
        return std::nullopt;
    JointSheet joint;
    try {
        joint.office = std::make_unique<office::Office>(hooks.officeOptions);
        if (hooks.officeStarted)
            hooks.officeStarted(*joint.office);
        joint.book.emplace(joint.office->openAsTemplate(*found));
    } catch (const office::OfficeError&) {
        return std::nullopt;
    }
    return joint;
}

} // namespace

void join_act_btClick(common::TDM& dm, std::int64_t lpuId, DateTime dPS, ui::Ui& ui, const JointActHooks& hooks)
{
    const std::vector<fs::path> acts = findActs(dm, lpuId, dPS);
    if (acts.empty()) {
        ui.message("Объединенный акт", "Акты за период не найдены.", ui::MessageIcon::Information);
        return;
    }
    // Every act is there before the office starts, so a stop leaves nothing
    // half built behind. The path comes from the database: it is only ever
    // read, and only when it names a plain file.
    for (const auto& act : acts) {
        std::error_code ec;
        if (!fs::is_regular_file(act, ec)) {
            ui.message("Ошибка", "Файл не найден " + act.string(), ui::MessageIcon::Error);
            return;
        }
    }

    auto joint = openTemplate(dm.excelTemplateDir, hooks);
    if (!joint)
        return;
    office::Sheet sheet = joint->book->sheet(0);
    TDoubleRec written;
    int row = firstRow;
    for (const auto& act : acts) {
        actFileToExcel(sheet, act, written, row);
        ++row;
    }
    sheet.setText(row, 1, "Подпись экономиста:");

    if (hooks.finish)
        hooks.finish(*joint->book);
    else
        joint->book->show();
}

} // namespace quorin::budget
