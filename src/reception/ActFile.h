#pragma once

#include "common/Choices.h"
#include "platform/core/DateTime.h"
#include "platform/os/FileNames.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::reception {

// The act of primary technological control: a Windows-1251 text file with
// CR LF line ends that the stages of a run append to in order.
class ActFile {
public:
    ActFile() = default;
    ~ActFile();
    ActFile(const ActFile&) = delete;
    ActFile& operator=(const ActFile&) = delete;

    // Creates a new file at `path`, or, when a file of that name is there
    // already, at the next free name beside it ("name_1.txt", "name_2.txt"...):
    // an earlier act is never written over. path() then names it.
    // std::runtime_error with the system's reason when it cannot be created.
    void create(const std::filesystem::path& path);
    // Opens the closed act again to add lines at its end.
    void reopen();
    bool isOpen() const { return out_ != nullptr; }
    // Appends one line; writing to an act that is not open fails, and so
    // does a write the system refuses (its reason in the text; the act is
    // closed then, and every later write fails with that reason until it is
    // reopened: a step that carries on after an error cannot hide it).
    void writeLine(const std::string& utf8);
    void writeLines(const std::vector<std::string>& lines);
    // Writes out what is buffered and closes; a failure of either is an
    // error with the system's reason (the file is closed all the same).
    // Harmless when closed.
    void close();

    const std::filesystem::path& path() const { return path_; }

private:
    [[noreturn]] void fail(const std::string& what, int error);

    std::filesystem::path path_;
    std::FILE* out_ = nullptr;
    std::string failure_; // why a write failed
};

// Adds lines at the end of the act whether it is open or closed (a closed act
// is opened again and closed after them). An act that cannot be written keeps
// what it has: the run's box says why the run ended.
void appendToAct(ActFile& act, const std::vector<std::string>& lines) noexcept;

// The reason a run's box gives for its early end, as lines of the act.
std::vector<std::string> reasonLines(std::string_view reason);

// What the box of the error being handled says (call it in a catch block): a
// stop's step has said why in its own box (or the program is ending), another
// error says it in its message.
std::string reasonOfTheError();

// Lines as the act file holds them: Windows-1251, each ended by CR LF.
std::string actFileBytes(const std::vector<std::string>& lines);

// The last lines of the act of a run whose program was ended as killed, its
// main thread held past the termination signal's bound: it removed nothing.
std::vector<std::string> forcedEndLines();

// The act's next free name beside an earlier one ("name_1.txt"...).
using os::freeFileName;

// Prefix of the act's name by the hospital type; empty for no type.
std::string actFilePrefix(common::StacType stacType);

// "DDMM_HHMM" from the reception date and the moment the run starts.
std::string actNameStamp(DateTime receptionDate, DateTime startTime);

// The header lines of the act, written right after it is created.
struct ActHeader {
    std::string hospitalFullName; // FNAME of the chosen hospital
    DateTime dPS;
    DateTime dPP;
    common::StacType stacType{};
    DateTime receptionDate;
    DateTime startTime;
    std::string databasePath;
    std::string payKindText; // after "Вид оплаты: "; the reception leaves it empty
};
std::vector<std::string> actHeaderLines(const ActHeader& header);

// The closing lines of an act that ends at a fatal stop: an empty line, 65 "=",
// an empty line and the economist's signature line.
std::vector<std::string> fatalStopClosingLines();

} // namespace quorin::reception
