// The benchmark's table written and read through the database layer, as the
// program's loaders and checks use it.

#include "Sides.h"

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace quorin::bench {

namespace {

// Works on a connection that the caller owns and has opened. Connection, table and rows are held
// by reference and must outlive the object.
class LayerSide : public Side {
public:
    LayerSide(db::Connection& c, const Stacion& t, const std::vector<Row>& rows) : c_(c), t_(t), rows_(rows) {}

    void createTable(const std::string& table) override
    {
        db::Transaction tr(c_);
        db::Statement(tr, t_.ddlFor(table), "DDL").execute();
        tr.commit();
    }

    double insert(const std::string& table, std::size_t count, InsertMode mode) override
    {
        // Makes placeholders such as ":NAME" from the column names, the same names that set() is
        // given below.
        const auto sql = t_.insertSql(table, [](const Column& c, std::size_t) { return ":" + c.name; });
        // The clock starts before the transaction and the first statement exist, so their cost is
        // included; the raw sides prepare before starting theirs.
        const auto start = nowNs();
        db::Transaction tr(c_);
        std::unique_ptr<db::Statement> ins;
        for (std::size_t i = 0; i < count; ++i) {
            // The first row makes the statement in any mode, and NewStatement replaces it on each
            // row. The replacement is constructed before the old one is destroyed, so two exist
            // for a moment.
            if (!ins || mode == InsertMode::NewStatement)
                ins = std::make_unique<db::Statement>(tr, sql, "Запись случая");
            const auto& row = rows_[i % rows_.size()];
            // The key comes from the row number because the sample rows repeat; the loop below
            // therefore starts at column 1.
            ins->set(t_.columns[0].name, keyOf(i));
            for (std::size_t c = 1; c < t_.columns.size(); ++c)
                ins->set(t_.columns[c].name, row[c]);
            ins->execute();
            if (mode == InsertMode::CommitEach)
                tr.commit();
        }
        // Drops the statement before the final commit, while the transaction it was made on is
        // still there. With CommitEach that commit comes after the rows' own.
        ins.reset();
        tr.commit();
        return secondsSince(start);
    }

    ReadResult read(const std::string& table, bool all) override
    {
        ReadResult r;
        resetPeakMemory();
        const auto start = nowNs();
        db::Transaction tr(c_);
        db::Statement sel(tr, "select * from " + table, "Чтение случаев");
        if (all) {
            for (const auto& row : sel.all())
                take(row, r);
        } else {
            for (sel.open(); sel.next();)
                take(sel.row(), r);
        }
        tr.commit();
        r.seconds = secondsSince(start);
        r.peakMb = peakMemoryMb();
        return r;
    }

private:
    // Every field by its name, as the program reads them.
    void take(const db::Row& row, ReadResult& r) const
    {
        // Adds a row to the count and the sum by the same rules as the raw sides: integers by
        // value, other types 1 for an empty or negative value. runCases compares the totals, so a
        // changed rule has to change in all sides.
        for (const auto& column : t_.columns) {
            const db::Value v = row[column.name];
            if (v.isNull())
                continue;
            ++r.values;
            switch (column.type) {
            case ColumnType::Integer:
            case ColumnType::SmallInt: r.sum += v.toInt(); break;
            case ColumnType::Varchar: r.sum += v.toText().empty() ? 1 : 0; break;
            case ColumnType::Timestamp: r.sum += v.toDate().days() < 0 ? 1 : 0; break;
            case ColumnType::Double: r.sum += v.toDouble() < 0 ? 1 : 0; break;
            }
        }
    }

    db::Connection& c_;
    const Stacion& t_;
    const std::vector<Row>& rows_;
};

} // namespace

std::unique_ptr<Side> layerSide(db::Connection& connection, const Stacion& table, const std::vector<Row>& rows)
{
    return std::make_unique<LayerSide>(connection, table, rows);
}

} // namespace quorin::bench
