#pragma once

#include "platform/core/DateTime.h"
#include "platform/os/FileVersion.h"

#include <string>
#include <string_view>

namespace quorin::shell {

// "major.minor.third" of a file version, where the third number is the lower
// 32 bits of the version (build·65536 + revision) shifted right by 15: twice
// the build, plus 1 when the revision is 32768 or more. 7.12.28.0 gives "7.12.56".
std::string fileVersionText(const os::FileVersion& version);

// The program's version text: the number after the second "." (up to a further
// "." if one follows) is halved when it is even, the rest kept: "7.12.56" gives
// "7.12.28", "7.12.57" stays. A text without such a number stays as it is.
std::string programVersion(std::string_view fileVersionText);

// The main window's caption with the version: caption + " (v." + version +
// " от " + dd.mm.yyyy + " )".
std::string captionWithVersion(std::string_view caption, std::string_view programVersion, DateTime exeFileDate);

// "Версия Quorin, на которой сформирован данный отчет: v." + version + " от " +
// dd.mm.yyyy; the budget run compares it with a received workbook's version cell.
std::string versionLine(std::string_view programVersion, DateTime exeFileDate);

} // namespace quorin::shell
