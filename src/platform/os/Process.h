#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Running an external program (the archiver) and finding it.
namespace quorin::os {

// Runs the program with the arguments as given (no shell, so no quoting or
// expansion of file names), its input and output on /dev/null, and waits for
// it. The exit code, or -1 when it could not be started or did not exit normally.
int runProgram(const std::filesystem::path& program, const std::vector<std::string>& args);

// Full path of an executable found in the folders of PATH; empty when none.
std::filesystem::path findOnPath(std::string_view name);

// The program that opens files of the extension (given without the dot) —
// here the archiver for "rar". A configured command wins: it is cut at its
// first "%", loses its enclosing double quotes and trailing blanks, and a bare
// name is looked up on PATH. Without one, the program named like the extension
// is looked up on PATH ("rar" → rar). The bare program path, or empty when it
// does not name an executable file.
std::string findOpenCommand(std::string_view ext, std::string_view configuredCommand = {});

} // namespace quorin::os
