#include "platform/db/FirebirdCommon.h"

#include "platform/text/Codepage.h"

#include <firebird/Interface.h>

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
    return (wrapper_->getState() & Firebird::IStatus::STATE_ERRORS) != 0;
}

std::string Status::text()
{
    char buffer[2048];
    const unsigned length = util()->formatStatus(buffer, sizeof buffer, wrapper_.get());
    std::string message(buffer, std::min<std::size_t>(length, sizeof buffer - 1));
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return fromWire(message);
}

void Status::check()
{
    if (failed()) {
        auto message = text();
        clear();
        throw EngineError(message);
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
        names.push_back(fromWire(alias ? alias : ""));
    }
    return std::make_shared<Columns>(std::move(names));
}

} // namespace quorin::db::detail::fb
