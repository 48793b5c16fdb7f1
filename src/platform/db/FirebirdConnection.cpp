// Firebird behind the query API, through the engine's own object interface:
// the expertise database (dialect 1) and the central segment (dialect 3).

#include "platform/db/ConnectAside.h"
#include "platform/db/DbError.h"
#include "platform/db/Firebird.h"
#include "platform/db/FirebirdCommon.h"
#include "platform/db/FirebirdProbe.h"
#include "platform/db/FirebirdServerWatch.h"
#include "platform/db/Transaction.h"

#include <firebird/Interface.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

namespace quorin::db {

namespace {

using detail::EngineError;
using detail::fb::ServerWatch;
using detail::fb::Status;

// A database given as "host:path" (or "host/port:path") is on a server.
bool onServer(const std::string& database)
{
    return database.find(':') != std::string::npos;
}

// Releases an interface unless a successful close, commit or free already did.
template <typename T>
void releaseQuietly(T*& p)
{
    if (p)
        p->release();
    p = nullptr;
}

std::vector<unsigned char> buildDpb(const FirebirdParams& params, bool create)
{
    Status st;
    auto* dpb = detail::fb::util()->getXpbBuilder(st.get(), Firebird::IXpbBuilder::DPB, nullptr, 0);
    st.check();
    dpb->insertString(st.get(), isc_dpb_user_name, params.user.c_str());
    if (!params.password.empty())
        dpb->insertString(st.get(), isc_dpb_password, params.password.c_str());
    dpb->insertString(st.get(), isc_dpb_lc_ctype, "WIN1251");
    dpb->insertInt(st.get(), isc_dpb_sql_dialect, params.dialect);
    // A server's client waits three minutes by default; the embedded engine
    // has nothing to wait for.
    dpb->insertInt(st.get(), isc_dpb_connect_timeout, params.connectTimeout);
    if (create)
        dpb->insertString(st.get(), isc_dpb_set_db_charset, "WIN1251");
    if (st.failed()) {
        dpb->dispose();
        st.check();
    }
    const unsigned char* bytes = dpb->getBuffer(st.get());
    const unsigned length = dpb->getBufferLength(st.get());
    std::vector<unsigned char> out(bytes, bytes + length);
    dpb->dispose();
    return out;
}

Firebird::IAttachment* attachTo(const FirebirdParams& params)
{
    const auto dpb = buildDpb(params, false);
    Status st;
    auto* provider = detail::fb::master()->getDispatcher();
    auto* att = provider->attachDatabase(st.get(), params.database.c_str(), static_cast<unsigned>(dpb.size()),
                                         dpb.data());
    provider->release();
    st.check();
    return att;
}

void detachQuietly(Firebird::IAttachment* att)
{
    Status st;
    att->detach(st.get());
    if (st.failed())
        att->release();
}

// A call of a server's connection waits this long before the watch asks
// whether the server still answers, and a new connection has this long to be
// answered (ServerWatch): a server that has stopped is given up within
// seconds, and one that is busy is never taken for it.
constexpr auto probeAfter = std::chrono::seconds(2);
constexpr auto probeBound = std::chrono::seconds(5);

std::shared_ptr<ServerWatch> watchOf(Firebird::IAttachment* att, const FirebirdParams& params)
{
    return std::make_shared<ServerWatch>(
        att, [database = params.database] { return detail::fb::serverAnswers(database, probeBound); }, probeAfter);
}

void checkDialect(const FirebirdParams& params)
{
    if (params.dialect != 1 && params.dialect != 3)
        throw DbError("Подключение к базе данных " + params.database, "",
                      "диалект SQL должен быть 1 или 3, а не " + std::to_string(params.dialect));
}

// The parameter block of a transaction; the engine's defaults are a
// snapshot, wait for locks, read-write.
std::vector<unsigned char> transactionParams(const TransactionOptions& options)
{
    std::vector<unsigned char> tpb{isc_tpb_version3};
    switch (options.isolation) {
    case Isolation::ReadCommitted:
        tpb.push_back(isc_tpb_read_committed);
        tpb.push_back(isc_tpb_rec_version); // the last committed version, no waiting on others' updates
        break;
    case Isolation::Default:
    case Isolation::Snapshot: tpb.push_back(isc_tpb_concurrency); break;
    }
    tpb.push_back(options.readOnly ? isc_tpb_read : isc_tpb_write);
    tpb.push_back(options.noWait ? isc_tpb_nowait : isc_tpb_wait);
    return tpb;
}

class FbTransaction : public detail::NativeTransaction {
public:
    FbTransaction(Firebird::IAttachment* att, const TransactionOptions& options, std::shared_ptr<ServerWatch> watch)
        : att_(att), watch_(std::move(watch))
    {
        const auto tpb = transactionParams(options);
        call([&] {
            Status st;
            tra_ = att_->startTransaction(st.get(), static_cast<unsigned>(tpb.size()), tpb.data());
            st.check();
        });
    }
    ~FbTransaction() override { releaseQuietly(tra_); }

    void commit() override
    {
        end([this](Firebird::CheckStatusWrapper* st) { tra_->commit(st); });
    }
    void rollback() override
    {
        end([this](Firebird::CheckStatusWrapper* st) { tra_->rollback(st); });
    }
    void commitRetaining() override
    {
        call([&] {
            Status st;
            tra_->commitRetaining(st.get());
            st.check();
        });
    }

    Firebird::IAttachment* attachment() const { return att_; }
    Firebird::ITransaction* handle() const { return tra_; }
    const std::shared_ptr<ServerWatch>& watch() const { return watch_; }
    template <typename Body>
    void call(Body&& body) const
    {
        detail::fb::call(watch_.get(), std::forward<Body>(body));
    }

private:
    template <typename Method>
    void end(Method&& method)
    {
        call([&] {
            Status st;
            method(st.get());
            st.check();
        });
        tra_ = nullptr; // a successful commit or rollback releases the interface
    }

    Firebird::IAttachment* att_;
    std::shared_ptr<ServerWatch> watch_; // null for the embedded engine
    Firebird::ITransaction* tra_ = nullptr;
};

using detail::fb::FieldLayout;

// A cursor reads into one buffer laid out by its statement.
class FbCursor : public detail::NativeCursor {
public:
    FbCursor(FbTransaction& tr, Firebird::IResultSet* rs, const std::vector<FieldLayout>& layout, unsigned length,
             std::shared_ptr<const Columns> columns)
        : att_(tr.attachment()), tra_(tr.handle()), watch_(tr.watch()), rs_(rs), layout_(layout),
          columns_(std::move(columns)), buffer_(length)
    {
    }
    ~FbCursor() override { close(); }

    std::shared_ptr<const Columns> columns() const override { return columns_; }

    bool fetch(std::vector<Value>& row) override
    {
        if (!rs_)
            return false;
        bool more = false;
        // The row's blobs are read from the server too.
        detail::fb::call(watch_.get(), [&] {
            if (rs_->fetchNext(st_.get(), buffer_.data()) == Firebird::IStatus::RESULT_NO_DATA)
                return;
            st_.check();
            detail::fb::readMessage(att_, tra_, layout_, buffer_.data(), row);
            more = true;
        });
        if (!more)
            close();
        return more;
    }

private:
    void close()
    {
        if (!rs_)
            return;
        st_.clear();
        try {
            detail::fb::call(watch_.get(), [&] { rs_->close(st_.get()); });
        } catch (...) {
            rs_->release(); // the wait was given up
            rs_ = nullptr;
            return;
        }
        if (st_.failed())
            rs_->release();
        rs_ = nullptr;
    }

    Firebird::IAttachment* att_;
    Firebird::ITransaction* tra_;
    std::shared_ptr<ServerWatch> watch_;
    Firebird::IResultSet* rs_;
    const std::vector<FieldLayout>& layout_; // the statement's, which outlives its cursors
    std::shared_ptr<const Columns> columns_;
    std::vector<unsigned char> buffer_;
    Status st_;
};

// A prepared statement with the layouts of its messages, asked once, and an
// input buffer filled anew for every execution.
class FbStatement : public detail::NativeStatement {
public:
    FbStatement(FbTransaction& tr, const std::string& sql, int dialect) : watch_(tr.watch())
    {
        const auto wire = detail::fb::toWire(sql);
        try {
            tr.call([&] {
                stmt_ = tr.attachment()->prepare(st_.get(), tr.handle(), static_cast<unsigned>(wire.size()),
                                                 wire.c_str(), static_cast<unsigned>(dialect),
                                                 Firebird::IStatement::PREPARE_PREFETCH_METADATA);
                st_.check();
                type_ = stmt_->getType(st_.get());
                st_.check();
                in_ = stmt_->getInputMetadata(st_.get());
                st_.check();
                out_ = stmt_->getOutputMetadata(st_.get());
                st_.check();
            });
            inLayout_ = detail::fb::layoutOf(in_);
            outLayout_ = detail::fb::layoutOf(out_);
            input_.resize(in_->getMessageLength(st_.get()));
            outLength_ = out_->getMessageLength(st_.get());
            st_.check();
            columns_ = detail::fb::columnsOf(out_);
        } catch (...) {
            cleanup();
            throw;
        }
    }
    ~FbStatement() override { cleanup(); }

    bool reusable() const override { return type_ != isc_info_sql_stmt_ddl; }

    std::unique_ptr<detail::NativeCursor> run(detail::NativeTransaction& native,
                                              const std::vector<detail::BoundParam>& params,
                                              std::int64_t& affected, bool) override
    {
        auto& tr = static_cast<FbTransaction&>(native);
        std::unique_ptr<detail::NativeCursor> result;
        // One call to the server's watch: the blobs of the parameters, the
        // execution and the count of rows all go to the server.
        tr.call([&] {
            st_.clear();
            detail::fb::fillMessage(tr.attachment(), tr.handle(), inLayout_, input_.data(), params);

            if (type_ == isc_info_sql_stmt_select || type_ == isc_info_sql_stmt_select_for_upd) {
                auto* rs = stmt_->openCursor(st_.get(), tr.handle(), in_, input_.data(), out_, 0);
                st_.check();
                result = std::make_unique<FbCursor>(tr, rs, outLayout_, outLength_, columns_);
                return;
            }
            if (!outLayout_.empty()) {
                // "execute procedure" and "... returning": one row of outputs
                std::vector<unsigned char> output(outLength_);
                stmt_->execute(st_.get(), tr.handle(), in_, input_.data(), out_, output.data());
                st_.check();
                std::vector<Value> row;
                detail::fb::readMessage(tr.attachment(), tr.handle(), outLayout_, output.data(), row);
                std::vector<std::vector<Value>> rows;
                rows.push_back(std::move(row));
                affected = static_cast<std::int64_t>(stmt_->getAffectedRecords(st_.get()));
                st_.clear();
                result = std::make_unique<detail::BufferedCursor>(columns_, std::move(rows));
                return;
            }
            stmt_->execute(st_.get(), tr.handle(), in_, input_.data(), nullptr, nullptr);
            st_.check();
            affected = static_cast<std::int64_t>(stmt_->getAffectedRecords(st_.get()));
            st_.clear();
        });
        return result;
    }

private:
    void cleanup()
    {
        releaseQuietly(in_);
        releaseQuietly(out_);
        if (stmt_) {
            st_.clear();
            try {
                detail::fb::call(watch_.get(), [&] { stmt_->free(st_.get()); });
            } catch (...) {
                st_.clear();
                stmt_->release(); // the wait was given up
                stmt_ = nullptr;
                return;
            }
            if (st_.failed())
                stmt_->release();
            stmt_ = nullptr;
        }
    }

    std::shared_ptr<ServerWatch> watch_;
    Status st_;
    Firebird::IStatement* stmt_ = nullptr;
    Firebird::IMessageMetadata* in_ = nullptr;
    Firebird::IMessageMetadata* out_ = nullptr;
    unsigned type_ = 0;
    std::vector<FieldLayout> inLayout_, outLayout_;
    std::vector<unsigned char> input_;
    unsigned outLength_ = 0;
    std::shared_ptr<const Columns> columns_;
};

class FbConnection : public Connection {
public:
    explicit FbConnection(FirebirdParams params) : params_(std::move(params)) {}
    ~FbConnection() override { closeAll(); }

    void connect() override
    {
        if (att_)
            return;
        checkDialect(params_);
        try {
            if (!onServer(params_.database)) {
                att_ = attachTo(params_);
                return;
            }
            // The wait for a server is left at a close or a signal; the
            // attachment made after that is let go.
            auto made = std::make_shared<Firebird::IAttachment*>(nullptr);
            detail::connectAside([made, params = params_] { *made = attachTo(params); },
                                 [made] { detachQuietly(*made); }, std::chrono::seconds(0));
            att_ = *made;
            watch_ = watchOf(att_, params_);
        } catch (const EngineError& e) {
            att_ = nullptr;
            throw DbError("Подключение к базе данных " + params_.database, "", e.what(), DbErrorKind::Other,
                          e.refusal());
        }
    }
    bool connected() const override { return att_ != nullptr; }
    Engine engine() const override { return Engine::Firebird; }
    std::string description() const override { return params_.database; }

private:
    void closeNative() override
    {
        if (!att_)
            return;
        Status st;
        bool detached = false;
        try {
            detail::fb::call(watch_.get(), [&] {
                att_->detach(st.get());
                detached = !st.failed();
            });
        } catch (...) {
            // the wait was given up; the server ends the attachment when it can
        }
        if (watch_)
            watch_->attachmentGone();
        watch_.reset();
        if (!detached)
            att_->release(); // a broken link: drop our side anyway
        att_ = nullptr;
    }
    std::unique_ptr<detail::NativeTransaction> beginNative(const TransactionOptions& options) override
    {
        return std::make_unique<FbTransaction>(att_, options, watch_);
    }
    std::unique_ptr<detail::NativeStatement> prepareNative(detail::NativeTransaction& tr, const std::string& sql) override
    {
        return std::make_unique<FbStatement>(static_cast<FbTransaction&>(tr), sql, params_.dialect);
    }
    ParamStyle paramStyle() const override { return ParamStyle::Question; }
    bool parallelTransactions() const override { return true; }

    FirebirdParams params_;
    Firebird::IAttachment* att_ = nullptr;
    std::shared_ptr<ServerWatch> watch_; // for a server's database
};

} // namespace

std::unique_ptr<Connection> firebirdConnection(FirebirdParams params)
{
    return std::make_unique<FbConnection>(std::move(params));
}

void createFirebirdDatabase(const FirebirdParams& params)
{
    checkDialect(params);
    const std::string step = "Создание базы данных " + params.database;
    // The engine would refuse too, but say it plainly before it is asked.
    if (params.database.find(':') == std::string::npos && std::filesystem::exists(params.database))
        throw DbError(step, "", "файл уже существует");
    try {
        const auto dpb = buildDpb(params, true);
        Status st;
        auto* provider = detail::fb::master()->getDispatcher();
        auto* att = provider->createDatabase(st.get(), params.database.c_str(), static_cast<unsigned>(dpb.size()),
                                             dpb.data());
        provider->release();
        st.check();
        att->detach(st.get());
        if (st.failed()) {
            att->release();
            st.check();
        }
    } catch (const EngineError& e) {
        throw DbError(step, "", e.what());
    }
}

} // namespace quorin::db
