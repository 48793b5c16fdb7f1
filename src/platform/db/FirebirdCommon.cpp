/*
 * Turns the outcome of Firebird calls into the database layer's own errors and texts. A call
 * writes its result into a status, and check() then turns a failure into an EngineError carrying
 * the engine's words and what its codes mean. Texts cross between UTF-8 and WIN1251 on the way,
 * error messages and column names included.
 */
#include "platform/db/FirebirdCommon.h"

#include "platform/text/Codepage.h"

#include <firebird/Interface.h>

#include <optional>

namespace quorin::db::detail::fb {

Firebird::IMaster* master()
{
    static Firebird::IMaster* const instance = Firebird::fb_get_master_interface();
    return instance;
}

Firebird::IUtil* util()
{
    static Firebird::IUtil* const instance = master()->getUtilInterface();
    return instance;
}

// The wrapper is built over status_, so status_ must stay declared before wrapper_ in the class.
Status::Status()
    : status_(master()->getStatus()), wrapper_(std::make_unique<Firebird::CheckStatusWrapper>(status_))
{
}

Status::~Status()
{
    status_->dispose();
}

bool Status::failed()
{
    // Only the error bit counts: a call that left just warnings has not failed.
    return (wrapper_->getState() & Firebird::IStatus::STATE_ERRORS) != 0;
}

std::string Status::text()
{
    char buffer[2048];
    const unsigned length = util()->formatStatus(buffer, sizeof buffer, wrapper_.get());
    // A text that fills the buffer is cut to 2047 bytes.
    std::string message(buffer, std::min<std::size_t>(length, sizeof buffer - 1));
    // "-Problematic key value is (...)" quotes the key's values: personal data
    if (const auto key = message.find("\n-Problematic key value is"); key != std::string::npos) {
        const auto end = message.find('\n', key + 1);
        // The cut runs from the line break before the key to the next one, so "a\n-Problematic key
        // value is (X = 1)\nb" becomes "a\nb"; a key on the last line goes to the end.
        message.erase(key, end == std::string::npos ? std::string::npos : end - key);
    }
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return fromWire(message);
}

namespace {

// The error codes of a status vector in order, until `meaning` gives one a
// meaning; `none` when it gives none.
template <typename Meaning, typename T>
T firstMeaning(const intptr_t* v, T none, Meaning meaning)
{
    while (v && *v != isc_arg_end) {
        const intptr_t type = *v++;
        if (type == isc_arg_gds)
            if (const std::optional<T> found = meaning(*v))
                return *found;
        // A counted string takes two slots after its type, length and pointer, the other arguments
        // one; a wrong step would read a value as a type.
        v += type == isc_arg_cstring ? 2 : 1;
    }
    return none;
}

} // namespace

DbErrorKind Status::kind()
{
    return firstMeaning(wrapper_->getErrors(), DbErrorKind::Other, [](intptr_t code) -> std::optional<DbErrorKind> {
        switch (code) {
        case isc_unique_key_violation:
        case isc_no_dup:
        case isc_foreign_key:
        case isc_not_valid:
        case isc_check_constraint: return DbErrorKind::Constraint;
        case isc_network_error:
        case isc_net_read_err:
        case isc_net_write_err:
        case isc_conn_lost:
        case isc_lost_db_connection:
        case isc_shutdown:
        case isc_att_shutdown: return DbErrorKind::ConnectionLost;
        case isc_deadlock:
        case isc_update_conflict:
        case isc_lock_conflict:
        case isc_lock_timeout: return DbErrorKind::Conflict;
        // An unlisted code does not end the scan, so a more telling code further on still decides.
        default: return std::nullopt;
        }
    });
}

ConnectRefusal Status::refusal()
{
    // Scanned apart from kind(): isc_network_error followed by isc_net_lookup_err gives
    // ConnectionLost there and UnknownHost here.
    return firstMeaning(wrapper_->getErrors(), ConnectRefusal::Unknown,
                        [](intptr_t code) -> std::optional<ConnectRefusal> {
                            switch (code) {
                            case isc_io_open_err: return ConnectRefusal::DatabaseFile;
                            case isc_login: return ConnectRefusal::Login;
                            case isc_net_lookup_err:
                            case isc_host_unknown: return ConnectRefusal::UnknownHost;
                            default: return std::nullopt;
                            }
                        });
}

void Status::check()
{
    if (failed()) {
        // Text, kind and refusal are read before clear() empties the vector they come from.
        auto message = text();
        const auto errorKind = kind();
        const auto refused = refusal();
        clear();
        throw EngineError(message, errorKind, refused);
    }
}

void Status::clear()
{
    wrapper_->init();
}

std::string toWire(const std::string& utf8)
{
    return text::toCp1251(utf8);
}

std::string fromWire(const std::string& bytes)
{
    // Names and messages of the engine are ASCII or UTF-8; data is WIN1251.
    return text::isValidUtf8(bytes) ? bytes : text::fromCp1251(bytes);
}

std::shared_ptr<const Columns> columnsOf(Firebird::IMessageMetadata* meta)
{
    Status st;
    std::vector<std::string> names;
    const unsigned count = meta->getCount(st.get());
    st.check();
    for (unsigned i = 0; i < count; ++i) {
        const char* alias = meta->getAlias(st.get(), i);
        st.check();
        // A missing alias still adds an empty name, which keeps each name at its field's index.
        names.push_back(fromWire(alias ? alias : ""));
    }
    return std::make_shared<Columns>(std::move(names));
}

} // namespace quorin::db::detail::fb
