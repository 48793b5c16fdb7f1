#pragma once

#include <filesystem>
#include <string>

namespace quorin::os {

// What the program leaves in a file when it is ended as killed because it
// could not take a termination signal in time (TerminationSignals.h): the
// bytes are appended to the file, which must exist, by the thread that took
// the signal, just before the end. One note at a time, from the object's
// making to its end; an empty path notes nothing.
class LastWords {
public:
    LastWords(std::filesystem::path file, std::string bytes);
    ~LastWords();
    LastWords(const LastWords&) = delete;
    LastWords& operator=(const LastWords&) = delete;

private:
    bool noted_ = false;
};

// Appends the note there is, if any. The thread that ends the program calls
// it; it never waits long for the one that sets the note.
void writeLastWords() noexcept;

} // namespace quorin::os
