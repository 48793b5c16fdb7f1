// The benchmark's table through Firebird's own object interface with as little
// as it takes: one prepared statement, messages laid out once, texts encoded
// once before the clock starts. This is what the engine costs.

#include "Sides.h"

#include "platform/text/Codepage.h"

#include <firebird/Interface.h>

#include <cstring>
#include <stdexcept>

namespace quorin::bench {

namespace {

using namespace Firebird;

// Goes into the attachment parameters and into the execute and prepare calls alike, so that SQL is
// parsed under the dialect the connection was opened with.
constexpr unsigned dialect = 1;

// Where one column sits inside a message buffer: its SQL type code without the nullable flag, the
// byte offset of its value and the byte offset of its null indicator.
struct Field {
    unsigned type, offset, nullOffset;
};

std::vector<Field> layout(ThrowStatusWrapper* st, IMessageMetadata* meta)
{
    std::vector<Field> out;
    // The low bit of a Firebird type code only marks the column as nullable. Clearing it turns 497
    // into 496 (SQL_LONG), so the switches below need one case per type.
    for (unsigned i = 0; i < meta->getCount(st); ++i)
        out.push_back({meta->getType(st, i) & ~1u, meta->getOffset(st, i), meta->getNullOffset(st, i)});
    return out;
}

// Copies the bytes because an offset in a byte buffer can't simply be dereferenced as a T. Nothing
// is bounds-checked, and T decides how many bytes are written, so callers name it explicitly to
// match the column's type.
template <typename T>
void put(std::vector<unsigned char>& buffer, unsigned offset, T value)
{
    std::memcpy(buffer.data() + offset, &value, sizeof value);
}

template <typename T>
T get(const unsigned char* buffer, unsigned offset)
{
    T value;
    std::memcpy(&value, buffer + offset, sizeof value);
    return value;
}

// Holds one attachment for its whole life. Engine calls go through st_, which throws FbException
// on an error status, so their results are not tested. The table and rows are kept by reference
// and must outlive the object.
class FirebirdRaw : public Side {
public:
    FirebirdRaw(const std::string& path, const Stacion& t, const std::vector<Row>& rows)
        : master_(fb_get_master_interface()), status_(master_->getStatus()), st_(status_), t_(t), rows_(rows)
    {
        auto* util = master_->getUtilInterface();
        auto* dpb = util->getXpbBuilder(&st_, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&st_, isc_dpb_user_name, "SYSDBA");
        // Must agree with encode(), which converts texts to code page 1251: the engine takes the
        // bytes of a message as being in this character set.
        dpb->insertString(&st_, isc_dpb_lc_ctype, "WIN1251");
        dpb->insertInt(&st_, isc_dpb_sql_dialect, dialect);
        auto* provider = master_->getDispatcher();
        // The parameter block's buffer belongs to dpb, so dpb is disposed of only after the attach
        // has read it.
        att_ = provider->attachDatabase(&st_, path.c_str(), dpb->getBufferLength(&st_), dpb->getBuffer(&st_));
        provider->release();
        dpb->dispose();
    }
    ~FirebirdRaw() override
    {
        // A successful detach also gives up the interface, while a failed one leaves the reference
        // held, hence the release. Catching here keeps the exception from leaving the destructor,
        // and the status goes last because detach still reports through it.
        try {
            att_->detach(&st_);
        } catch (const FbException&) {
            att_->release();
        }
        status_->dispose();
    }

    void createTable(const std::string& table) override
    {
        auto* tra = att_->startTransaction(&st_, 0, nullptr);
        const auto ddl = t_.ddlFor(table);
        att_->execute(&st_, tra, 0, ddl.c_str(), dialect, nullptr, nullptr, nullptr, nullptr);
        tra->commit(&st_);
    }

    double insert(const std::string& table, std::size_t count, InsertMode mode) override
    {
        // Firebird's parameters are positional, so parameter i, columns[i] and row[i] all have to
        // mean the same column.
        const auto sql = t_.insertSql(table, [](const Column&, std::size_t) { return std::string("?"); });
        auto* tra = att_->startTransaction(&st_, 0, nullptr);
        auto* stmt = att_->prepare(&st_, tra, 0, sql.c_str(), dialect, 0);
        auto* meta = stmt->getInputMetadata(&st_);
        const auto fields = layout(&st_, meta);
        const auto messages = encode(meta, fields);
        std::vector<unsigned char> buffer(meta->getMessageLength(&st_));

        // Preparing and encoding are already done, so the time covers the copying of messages, the
        // executes and the commits.
        const auto start = nowNs();
        for (std::size_t i = 0; i < count; ++i) {
            // The rows are reused in a circle: with 1000 of them, i = 1000 copies message 0 again
            // and then overwrites its key with 1001. The key must be written after the copy, or it
            // would be lost. An empty row list would make the modulo divide by zero.
            std::memcpy(buffer.data(), messages[i % messages.size()].data(), buffer.size());
            put<ISC_LONG>(buffer, fields[0].offset, keyOf(i));
            // The first row uses the transaction opened for the prepare. Commit ends that one and
            // tra is nulled, so each later row starts its own while the prepared statement lives
            // on. NewStatement has no branch here and runs just like Reused.
            if (mode == InsertMode::CommitEach && !tra)
                tra = att_->startTransaction(&st_, 0, nullptr);
            stmt->execute(&st_, tra, meta, buffer.data(), nullptr, nullptr);
            if (mode == InsertMode::CommitEach) {
                tra->commit(&st_);
                tra = nullptr;
            }
        }
        // Still set when one transaction covers all rows, and also when count is 0; otherwise the
        // last row's commit has already cleared it.
        if (tra)
            tra->commit(&st_);
        const double seconds = secondsSince(start);
        meta->release();
        stmt->free(&st_);
        return seconds;
    }

    ReadResult read(const std::string& table, bool) override
    {
        ReadResult r;
        resetPeakMemory();
        // Unlike in insert, starting the transaction and preparing count towards the time.
        const auto start = nowNs();
        auto* tra = att_->startTransaction(&st_, 0, nullptr);
        const std::string sql = "select * from " + table;
        auto* stmt = att_->prepare(&st_, tra, 0, sql.c_str(), dialect, IStatement::PREPARE_PREFETCH_METADATA);
        auto* meta = stmt->getOutputMetadata(&st_);
        const auto fields = layout(&st_, meta);
        std::vector<unsigned char> buffer(meta->getMessageLength(&st_));
        // One string per column, kept across rows so that assign can reuse its capacity instead of
        // allocating for each value.
        std::vector<std::string> texts(fields.size());
        auto* rs = stmt->openCursor(&st_, tra, nullptr, nullptr, meta, 0);
        // Returns RESULT_OK for each row and another code at the end of the data; errors arrive as
        // exceptions through st_.
        while (rs->fetchNext(&st_, buffer.data()) == IStatus::RESULT_OK) {
            const unsigned char* b = buffer.data();
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const auto& f = fields[i];
                // A nonzero indicator means NULL. Such a value is left out of both the count and
                // the sum, as in the other sides.
                if (get<ISC_SHORT>(b, f.nullOffset))
                    continue;
                ++r.values;
                switch (f.type) {
                case SQL_LONG: r.sum += get<ISC_LONG>(b, f.offset); break;
                case SQL_SHORT: r.sum += get<ISC_SHORT>(b, f.offset); break;
                case SQL_VARYING:
                    // A varying value is a two-byte length followed by the bytes. With offset 8
                    // and length 5, the text is bytes 10 to 14.
                    texts[i].assign(reinterpret_cast<const char*>(b + f.offset + 2), get<ISC_USHORT>(b, f.offset));
                    r.sum += texts[i].empty() ? 1 : 0;
                    break;
                case SQL_TIMESTAMP: {
                    const auto ts = get<ISC_TIMESTAMP>(b, f.offset);
                    // The time part counts ten-thousandths of a second, and a day has 24 * 3600 *
                    // 10000 = 864000000 of them, so noon adds 0.5. Only the sign reaches the sum,
                    // but the conversion makes the value really be read.
                    const double days = ts.timestamp_date + ts.timestamp_time / 864000000.0;
                    r.sum += days < 0 ? 1 : 0;
                    break;
                }
                case SQL_DOUBLE: r.sum += get<double>(b, f.offset) < 0 ? 1 : 0; break;
                default: throw std::runtime_error("a type the benchmark does not read");
                }
            }
        }
        rs->close(&st_);
        meta->release();
        stmt->free(&st_);
        tra->commit(&st_);
        r.seconds = secondsSince(start);
        r.peakMb = peakMemoryMb();
        return r;
    }

private:
    // The rows as input messages, texts already in the connection's code page.
    std::vector<std::vector<unsigned char>> encode(IMessageMetadata* meta, const std::vector<Field>& fields)
    {
        // Builds one complete message per row, so that the timed loop has only bytes to copy. An
        // unsupported column type throws here, before the clock starts.
        auto* util = master_->getUtilInterface();
        std::vector<std::vector<unsigned char>> out;
        for (const auto& row : rows_) {
            auto& m = out.emplace_back(meta->getMessageLength(&st_), 0);
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const auto& f = fields[i];
                const auto& v = row[i];
                // -1 marks NULL. The key's indicator stays 0 even for a null value, because
                // insert() writes a key into the message but never touches its indicator.
                put<ISC_SHORT>(m, f.nullOffset, v.isNull() && i > 0 ? -1 : 0);
                if (v.isNull())
                    continue;
                switch (f.type) {
                case SQL_LONG: put<ISC_LONG>(m, f.offset, static_cast<ISC_LONG>(v.toInt())); break;
                case SQL_SHORT: put<ISC_SHORT>(m, f.offset, static_cast<ISC_SHORT>(v.toInt())); break;
                case SQL_VARYING: {
                    const auto bytes = text::toCp1251(v.toText());
                    put<ISC_USHORT>(m, f.offset, static_cast<ISC_USHORT>(bytes.size()));
                    // The bytes follow the two-byte length. They fit because makeRows cut the text
                    // to the column's length in characters, and code page 1251 uses one byte for
                    // each.
                    std::memcpy(m.data() + f.offset + 2, bytes.data(), bytes.size());
                    break;
                }
                case SQL_TIMESTAMP: {
                    const auto d = v.toDate();
                    ISC_TIMESTAMP ts{util->encodeDate(d.year(), d.month(), d.day()),
                                     util->encodeTime(d.hour(), d.minute(), d.second(), 0)};
                    put<ISC_TIMESTAMP>(m, f.offset, ts);
                    break;
                }
                case SQL_DOUBLE: put<double>(m, f.offset, v.toDouble()); break;
                default: throw std::runtime_error("a type the benchmark does not write");
                }
            }
        }
        return out;
    }

    // Members are initialized in this order: master_ supplies status_, and st_ wraps status_.
    // Moving them would make the constructor use values not yet set.
    IMaster* master_;
    IStatus* status_;
    ThrowStatusWrapper st_;
    IAttachment* att_ = nullptr;
    const Stacion& t_;
    const std::vector<Row>& rows_;
};

} // namespace

std::unique_ptr<Side> firebirdRawSide(const std::string& path, const Stacion& table, const std::vector<Row>& rows)
{
    return std::make_unique<FirebirdRaw>(path, table, rows);
}

} // namespace quorin::bench
