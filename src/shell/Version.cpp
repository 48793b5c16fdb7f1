/*
 * Turns the executable's version numbers into the text shown to users and written into reports.
 * fileVersionText makes the raw text, programVersion reduces its third number, and the two caption
 * functions insert whatever version text they are given.
 */
#include "shell/Version.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace quorin::shell {

std::string fileVersionText(const os::FileVersion& version)
{
    // For build 28 and revision 0 this is 1835008, and shifting it right by 15 gives 56. Of the
    // revision, only the top bit survives the shift.
    const std::uint32_t leastSignificant = (static_cast<std::uint32_t>(version.build) << 16) | version.revision;
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(leastSignificant >> 15);
}

std::string programVersion(std::string_view text)
{
    const size_t first = text.find('.');
    const size_t second = first == std::string_view::npos ? first : text.find('.', first + 1);
    if (second == std::string_view::npos)
        return std::string(text);
    const size_t begin = second + 1;
    // Without a third "." find returns npos, and min turns that into the end of the text.
    const size_t end = std::min(text.find('.', begin), text.size());
    long long number = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + begin, text.data() + end, number);
    // The whole part must be a number: an empty part or one like "56b" returns the text unchanged.
    if (ec != std::errc() || ptr != text.data() + end)
        return std::string(text);
    // Apply this once per text: a second pass would halve "7.12.28" again, to "7.12.14".
    if (number % 2 == 0)
        number /= 2;
    return std::string(text.substr(0, begin)) + std::to_string(number) + std::string(text.substr(end));
}

std::string captionWithVersion(std::string_view caption, std::string_view version, DateTime exeFileDate)
{
    return std::string(caption) + " (v." + std::string(version) + " от " + exeFileDate.toDateText() + " )";
}

std::string versionLine(std::string_view version, DateTime exeFileDate)
{
    return "Версия Quorin, на которой сформирован данный отчет: v." + std::string(version) + " от " +
           exeFileDate.toDateText();
}

} // namespace quorin::shell
