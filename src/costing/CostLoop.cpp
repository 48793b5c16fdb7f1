#include "costing/CostLoop.h"

#include "costing/CostCursorColumns.h"
#include "costing/CostDriver.h"
#include "costing/StayFacts.h"
#include "platform/db/PackedRows.h"
#include "platform/db/Statement.h"
#include "platform/ui/Ui.h"

#include <algorithm>
#include <compare>
#include <cstdint>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace quorin::costing {
namespace {

// The cost cursor: every ward stay of payment kind :oplat of the cases of the
// registries :repn1 to :repn4, once, with its case, registry and hospital and
// all that the costing reads of it; what each stay would look up in a
// subquery of its own is added after the rows are read (withStayColumns).
// Each optional reference gives at most one row, so that none repeats a stay.
// Only what the pricing reads: the patient's parent, the bed profile's and
// the speciality's names are the checks' and cost a look-up per stay here.
// The case's and the stay's columns are those the costing reads by name (a
// stay and its case have some 290): every other one was read, packed and
// walked for nothing. STACION comes first, as in a whole row, so that a name
// both tables have (ID_ILL) is still the case's.
// Unsorted: openCostCursor puts the rows in order by their keys, where the
// engine would sort the whole rows (when they held every column of the case
// and the stay, 13 kB a stay: its whole sort space and temporary files beyond
// it at 10,000 cases).
// The registries' stays are read through MTL_REPN first, and their cases by
// their keys: an outer join fixes that order whatever the index statistics
// say, where the engine would read every stay of the database. A stay is of
// its case's registry; the case's is asked all the same, which leaves out a
// stay without its case. The registry and hospital, the same two rows for
// every stay of a registry, are read once for the cursor (cursorRegistries),
// and a stay of a registry without its row or hospital is left out by
// openCostCursor; case_repn gives way to their columns.
const std::string kCostCursor =
    "select s.repn case_repn,\n"
    "s.id_ill, s.family, s.name, s.father, s.pol, s.dr, s.vozrast, s.out_stac,\n"
    "m.id, m.nom_mtl, m.profile, m.pr_oms, m.profil_bed, m.stac_diag, m.kod_mes, m.intensiv, m.dreanim,\n"
    "m.startd, m.finish, m.app_kd, m.vmp_met, m.vmp_group, m.criteries, m.cost_sf, m.mtl_onco_status,\n"
    "m.id mtl_id, s.rslt rslt_case, m.rslt rslt_mtl, m.oplat MTL_OPLAT,\n"
    "iif(s.sum_mek is null, 0, 1) is_mek\n"
    "from mtl m\n"
    "left join stacion s on s.id_ill = m.id_ill\n"
    "where m.repn in (:repn1, :repn2, :repn3, :repn4) and s.repn in (:repn1, :repn2, :repn3, :repn4) and\n"
    " m.oplat = :oplat";

// The message of an error in the loop: the patient of the row and the error
// (a box shows no statement: nothing in it is the user's to act on).
std::string errorMessage(const db::Row& row, const std::exception& error)
{
    const auto text = [&row](const char* column) { return row[column].textOr(""); };
    const auto birth = row["DR"].optDate();
    return "Ошибка при расчёте - " + text("FAMILY") + " " + text("NAME") + " " + text("FATHER") + " " +
           (birth ? birth->toDateTimeText() : "") + "\n" + error.what();
}

} // namespace

db::PackedRows openCostCursor(db::Transaction& transaction, const std::array<std::int32_t, 4>& repns,
                              common::PaymentKind payKind)
{
    db::Statement cursor(transaction, kCostCursor, "Расчёт стоимости лечения");
    for (std::size_t i = 0; i < repns.size(); ++i)
        cursor.set("repn" + std::to_string(i + 1), repns[i]);
    cursor.set("oplat", static_cast<int>(payKind)).open();
    const CursorRegistries registries = cursorRegistries(transaction, repns);
    // By discharge, case and stay number (an empty one first, as the engine
    // sorts it), and stays of a case under one number by their key.
    struct Key {
        std::optional<DateTime> discharge;
        std::int64_t idIll = 0;
        std::optional<std::int64_t> nomMtl;
        std::int64_t mtlId = 0;
        std::size_t at = 0;
        auto operator<=>(const Key&) const = default;
    };
    std::vector<Key> keys;
    db::PackedRows read;
    while (cursor.next()) {
        const db::Row& row = cursor.row();
        if (!registries.contains(row["CASE_REPN"].toInt()))
            continue;
        keys.push_back({row["OUT_STAC"].optDate(), row["ID_ILL"].toInt(), row["NOM_MTL"].optInt(),
                        row["MTL_ID"].toInt(), read.size()});
        read.add(row);
    }
    db::PackedRows rows;
    if (!keys.empty()) {
        std::vector<std::int64_t> stays;
        std::vector<std::int64_t> cases;
        for (const Key& key : keys) {
            stays.push_back(key.mtlId);
            cases.push_back(key.idIll);
        }
        rows = withStayColumns(transaction, read,
                               {repns, payKind, keyRanges(std::move(stays)),
                                keyRanges(std::move(cases)), registries});
    }
    std::sort(keys.begin(), keys.end());
    std::vector<std::size_t> order;
    order.reserve(keys.size());
    for (const Key& key : keys)
        order.push_back(key.at);
    rows.reorder(std::move(order));
    return rows;
}

void costLoop(CostDriver& driver, const db::PackedRows& cursor, CostLoopErrors errors)
{
    auto& state = driver.state();
    auto& ui = driver.ui();
    state.startCostLoop();
    driver.stayFacts().read(cursor);
    auto walk = cursor.walk();
    for (bool more = walk.next(); more || state.ksgPending; more = more && walk.next()) {
        // Past the last row only the pending case is finished.
        const db::Row* row = more ? &walk.row() : nullptr;
        try {
            state.mtlCostVals.resetForStay();
            // A stay without its first or last day has no days; the driver
            // leaves it without a price.
            const auto startd = row ? (*row)["STARTD"].optDate() : std::nullopt;
            const auto finish = row ? (*row)["FINISH"].optDate() : std::nullopt;
            if (startd && finish)
                state.mtlCostVals.KD =
                    driver.countTreatmentDays(stacTypeOf(*row), *startd, *finish);
            driver.calcMtlCost(row);
        } catch (const std::exception& e) {
            if (errors == CostLoopErrors::Pass)
                throw;
            // Past the last row the cursor still shows its last one.
            ui.message("", errorMessage(walk.row(), e));
            return;
        }
        ui.stepProgress();
        ui.processMessages();
        if (!more)
            return;
    }
}

} // namespace quorin::costing
