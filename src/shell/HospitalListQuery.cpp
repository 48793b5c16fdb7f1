/*
 * Reads the hospital list for a reporting month and extends each row with two upload marks
 * computed in memory. openHospitalList yields the extended rows; markingRows needs those extra
 * columns, so it has to be given rows from there, while findHospitalRow needs only the ID.
 */
#include "shell/HospitalListQuery.h"

#include "common/Choices.h"
#include "common/ReportPeriod.h"
#include "common/TextUtils.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include <memory>
#include <stdexcept>

namespace quorin::shell {

DateTime hospitalListDbeg(int month, std::string_view yearText)
{
    return common::chosenMonthStart(month, yearText);
}

namespace {

std::shared_ptr<const db::Columns> withCalcFields(const db::Row& row)
{
    std::vector<std::string> names = row.columns();
    names.emplace_back(flagMestField);
    names.emplace_back(flagInogField);
    return std::make_shared<const db::Columns>(std::move(names));
}

db::Row addCalcFields(const db::Row& row, common::Role role, std::shared_ptr<const db::Columns> columns)
{
    std::vector<db::Value> values;
    values.reserve(row.size() + 2);
    for (size_t i = 0; i < row.size(); ++i)
        values.push_back(row.at(i));
    // Names and values are matched by position: the two marks come after the query's own columns,
    // local first, in the same order as in withCalcFields.
    values.emplace_back(uploadMark(role, row["r_cnt_mest"].optInt(), row["upl_cnt_mest"].optInt()));
    values.emplace_back(uploadMark(role, row["r_cnt_inog"].optInt(), row["upl_cnt_inog"].optInt()));
    return db::Row(std::move(columns), std::move(values));
}

} // namespace

std::vector<db::Row> openHospitalList(db::Connection& ibdb, DateTime dbeg, common::Role role)
{
    // A short read that sees what others have committed and writes nothing.
    db::Transaction tr(ibdb, {db::Isolation::ReadCommitted, true});
    db::Statement query(tr, std::string(ibqLPU), "Список ЛПУ");
    query.set("dbeg", dbeg);
    std::vector<db::Row> rows = query.all();
    tr.commit();
    // rows.front() below needs at least one row, so an empty list returns before the calculated
    // columns are made.
    if (rows.empty())
        return rows;
    // One column list for all rows of the result.
    const auto columns = withCalcFields(rows.front());
    for (auto& row : rows)
        row = addCalcFields(row, role, columns);
    return rows;
}

std::vector<HospitalRow> markingRows(const std::vector<db::Row>& rows)
{
    std::vector<HospitalRow> result;
    result.reserve(rows.size());
    for (const auto& row : rows)
        result.push_back({row["ID"].toInt(), row[flagMestField].textOr(""), row[flagInogField].textOr("")});
    return result;
}

int findHospitalRow(const std::vector<db::Row>& rows, std::int64_t id)
{
    // A null ID compares unequal to every id, so such a row is passed over rather than failing; -1
    // means not found.
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i]["ID"].optInt() == id)
            return static_cast<int>(i);
    return -1;
}

// A type that stacTypeInfo does not know throws, whereas a hospital with a null folder column
// gives an empty text, which the caller has to check for.
std::string hospitalFolder(const db::Row& row, common::StacType stacType)
{
    const common::StacTypeInfo* type = common::stacTypeInfo(stacType);
    if (!type)
        throw std::invalid_argument("Не выбран тип стационара.");
    return common::trimText(row[type->folderColumn].textOr(""));
}

} // namespace quorin::shell
