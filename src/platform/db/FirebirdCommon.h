#pragma once

// Pieces shared by the Firebird files of the database layer: the status vector
// of a call and the conversion of parameters and rows to and from messages.
// The vendor header stays in the .cpp files; these declarations only name its
// classes.

#include "platform/db/Native.h"

#include <memory>
#include <string>
#include <vector>

namespace Firebird {
class IMaster;
class IUtil;
class IStatus;
class IAttachment;
class ITransaction;
class IMessageMetadata;
class CheckStatusWrapper;
}

namespace quorin::db::detail::fb {

Firebird::IMaster* master();
Firebird::IUtil* util();

// The status of one or more calls; check() throws an EngineError with the
// engine's text when the last call failed.
class Status {
public:
    Status();
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    Firebird::CheckStatusWrapper* get() { return wrapper_.get(); }
    bool failed();
    std::string text();
    DbErrorKind kind(); // what the failed call's error codes mean
    ConnectRefusal refusal(); // why an attachment was refused, where they tell
    void check();
    void clear();

private:
    Firebird::IStatus* status_;
    std::unique_ptr<Firebird::CheckStatusWrapper> wrapper_;
};

// UTF-8 inside, WIN1251 on the connection; metadata names may come either way.
std::string toWire(const std::string& utf8);
std::string fromWire(const std::string& bytes);

std::shared_ptr<const Columns> columnsOf(Firebird::IMessageMetadata* meta);

// Where and how one field of a message is kept, from the message's metadata.
struct FieldLayout {
    unsigned type; // without the "may be NULL" bit
    int scale;
    unsigned length;
    unsigned charset;
    int subType;
    unsigned offset;
    unsigned nullOffset;
};

// The layout of every field of a message, asked once when a statement is prepared.
std::vector<FieldLayout> layoutOf(Firebird::IMessageMetadata* meta);

// Fills an input message (of the layout's length) with the parameters.
void fillMessage(Firebird::IAttachment* att, Firebird::ITransaction* tra, const std::vector<FieldLayout>& layout,
                 unsigned char* buffer, const std::vector<BoundParam>& params);

// Reads the values of an output message into row.
void readMessage(Firebird::IAttachment* att, Firebird::ITransaction* tra, const std::vector<FieldLayout>& layout,
                 const unsigned char* buffer, std::vector<Value>& row);

} // namespace quorin::db::detail::fb
