/*
 * Works on an INI file as one string of bytes, held only for the length of a call. Each public
 * read or write loads the file, splitLines cuts it into offsets, and locate runs parseLine over
 * them to find the section and key. Reads decode the value found there; writeText splices new
 * bytes in at the same offsets and hands the whole result to writeFileAtomic. The offsets and
 * views point into the loaded string, so it must stay alive and unchanged until the result is
 * built.
 */
#include "platform/os/IniFile.h"

#include "platform/os/Files.h"
#include "platform/text/Codepage.h"
#include "platform/text/LetterCase.h"

#include <charconv>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quorin::os {
namespace {

constexpr std::string_view newLine = "\r\n";

// One line of the file as byte offsets: [begin, end) is its text, `next` is
// where the following line starts (after CR LF, LF or CR).
struct Line {
    size_t begin = 0;
    size_t end = 0;
    size_t next = 0;
};

// Cuts the bytes at CR LF, LF or a lone CR without copying them. "a\r\nb" gives {0, 1, 3} and {3,
// 4, 4}: a last line without a line end has next equal to end, which writeText relies on. Empty
// input gives no lines, and a line end at the very end adds no empty line after it.
std::vector<Line> splitLines(std::string_view bytes)
{
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < bytes.size()) {
        Line line{pos, pos, pos};
        size_t i = pos;
        while (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n')
            ++i;
        line.end = i;
        // CR LF counts as one line end; taken as two, it would put an empty line after every real
        // one.
        if (i < bytes.size())
            i += (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
        line.next = i;
        lines.push_back(line);
        pos = i;
    }
    return lines;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Names compare without regard to the case of their letters, as Windows
// compares them.
bool sameName(std::string_view a, std::string_view b)
{
    return text::lowerCase(a) == text::lowerCase(b);
}

enum class LineKind { Other, Comment, Section, Key };

// What a line is, with the raw (still encoded) name and, for a key, the
// offset of its "=" within the file.
struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;
    std::string_view value;
    size_t equalsAt = 0;
};

ParsedLine parseLine(std::string_view bytes, const Line& line)
{
    std::string_view text = bytes.substr(line.begin, line.end - line.begin);
    std::string_view body = text;
    while (!body.empty() && isBlank(body.front()))
        body.remove_prefix(1);
    ParsedLine parsed;
    if (body.empty())
        return parsed;
    // Tested before "=" is looked for, so a commented-out "; a=1" is never taken for the key ";
    // a".
    if (body.front() == ';') {
        parsed.kind = LineKind::Comment;
        return parsed;
    }
    if (body.front() == '[') {
        body.remove_prefix(1);
        parsed.kind = LineKind::Section;
        // Without a closing "]" find gives npos and the rest of the line becomes the name. Text
        // after the bracket is ignored: "[ Main ] x" is the section "Main".
        parsed.name = trimBlanks(body.substr(0, body.find(']')));
        return parsed;
    }
    // Searched in text, not in body, because equalsAt is counted from line.begin and the blanks
    // removed from body would shift it. The first "=" divides the line, so "a=b=c" has the name
    // "a" and the value "b=c".
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos)
        return parsed;
    parsed.name = trimBlanks(text.substr(0, eq));
    if (parsed.name.empty())
        return parsed;
    parsed.kind = LineKind::Key;
    parsed.equalsAt = line.begin + eq;
    std::string_view value = trimBlanks(text.substr(eq + 1));
    // The size check keeps a lone quote as it is, since it would otherwise match itself as both
    // ends. Blanks inside the quotes survive, because trimming came first.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    parsed.value = value;
    return parsed;
}

// Where a section and a key stand in the file.
struct Location {
    std::optional<size_t> sectionLine;   // index of the section's header
    std::optional<size_t> keyLine;       // index of the key's line
    size_t lastFilledLine = 0;           // last non-empty line of the section
    size_t equalsAt = 0;                 // offset of the key's "="
    std::string_view rawValue;
};

// Walks the lines once and stops at the header after the wanted section. Without a keyLine,
// equalsAt and rawValue mean nothing, and without a sectionLine neither does lastFilledLine. Names
// are decoded before they are compared, as the caller passes them in UTF-8.
template <typename Decode>
Location locate(std::string_view bytes, const std::vector<Line>& lines, std::string_view section,
                std::string_view key, Decode decode)
{
    Location at;
    for (size_t i = 0; i < lines.size(); ++i) {
        const ParsedLine parsed = parseLine(bytes, lines[i]);
        if (parsed.kind == LineKind::Section) {
            if (at.sectionLine)
                break; // the section ends here; a later one of the same name is not read
            if (sameName(decode(parsed.name), section)) {
                at.sectionLine = i;
                // The header itself counts as filled, so a key added to an empty section goes
                // right below it.
                at.lastFilledLine = i;
            }
            continue;
        }
        if (!at.sectionLine)
            continue;
        // Comments count as filled too. In "[A]", "x=1", an empty line, "[B]", the last filled
        // line of A is "x=1", so a new key goes before the empty line rather than after it.
        if (!trimBlanks(bytes.substr(lines[i].begin, lines[i].end - lines[i].begin)).empty())
            at.lastFilledLine = i;
        // The first of several equal keys wins, for reading and for writing; later ones are left
        // untouched.
        if (parsed.kind == LineKind::Key && !at.keyLine && sameName(decode(parsed.name), key)) {
            at.keyLine = i;
            at.equalsAt = parsed.equalsAt;
            at.rawValue = parsed.value;
        }
    }
    return at;
}

// Refuses names that would not be found again once written, such as one with "=" that would be cut
// there, or a key beginning with ";" that would read as a comment. The test for emptiness comes
// first because front() needs a character.
void checkName(std::string_view name, std::string_view what)
{
    if (trimBlanks(name).empty() || name.find_first_of("\r\n=[]") != std::string_view::npos || name.front() == ';')
        throw std::invalid_argument(std::string("Недопустимое имя ") + std::string(what) + " в файле настроек: \"" +
                                    std::string(name) + "\"");
}

} // namespace

IniFile::IniFile(std::filesystem::path path, Encoding encoding) : path_(std::move(path)), encoding_(encoding) {}

std::string IniFile::decode(std::string_view bytes) const
{
    return encoding_ == Encoding::Cp1251 ? text::fromCp1251(bytes) : std::string(bytes);
}

std::string IniFile::encode(std::string_view utf8) const
{
    return encoding_ == Encoding::Cp1251 ? text::toCp1251(utf8) : std::string(utf8);
}

std::string IniFile::readText(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    const auto bytes = readWholeFile(path_);
    if (!bytes)
        return std::string(defaultValue);
    const auto at = locate(*bytes, splitLines(*bytes), section, key, [this](std::string_view s) { return decode(s); });
    return at.keyLine ? decode(at.rawValue) : std::string(defaultValue);
}

int IniFile::readInteger(std::string_view section, std::string_view key, int defaultValue) const
{
    const std::string text = readText(section, key, "");
    std::string_view digits = text;
    // from_chars takes a minus but no plus, so the plus is removed here. "+-5" would then pass as
    // -5, hence the second check.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (!digits.empty() && digits.front() == '-')
            return defaultValue;
    }
    int value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole text must be used up: "12abc" stops at "a" and gives the default, as do an empty
    // value and a number too large for int.
    if (ec != std::errc() || end != digits.data() + digits.size())
        return defaultValue;
    return value;
}

bool IniFile::keyExists(std::string_view section, std::string_view key) const
{
    const auto bytes = readWholeFile(path_);
    if (!bytes)
        return false;
    return locate(*bytes, splitLines(*bytes), section, key, [this](std::string_view s) { return decode(s); })
        .keyLine.has_value();
}

void IniFile::writeText(std::string_view section, std::string_view key, std::string_view value)
{
    checkName(section, "раздела");
    checkName(key, "ключа");
    if (value.find_first_of("\r\n") != std::string_view::npos)
        throw std::invalid_argument("Значение ключа " + std::string(key) + " содержит перевод строки");

    std::string bytes;
    if (std::filesystem::exists(path_)) {
        auto existing = readWholeFile(path_);
        // A file that exists but cannot be read must not pass for an empty one, or the write would
        // replace all its content with a single key.
        if (!existing)
            throw std::runtime_error("Не удалось прочитать файл " + path_.string());
        bytes = std::move(*existing);
    }
    const auto lines = splitLines(bytes);
    const auto at = locate(bytes, lines, section, key, [this](std::string_view s) { return decode(s); });

    std::string result;
    if (at.keyLine) {
        const Line& line = lines[*at.keyLine];
        // Everything up to and including "=" stays, as does the line's own line end. What stood
        // between them goes, old quotes and blanks included.
        result = bytes.substr(0, at.equalsAt + 1) + encode(value) + bytes.substr(line.end);
    } else if (at.sectionLine) {
        const Line& last = lines[at.lastFilledLine];
        result = bytes.substr(0, last.next);
        if (last.next == last.end) // the last line of the file had no line end
            result += newLine;
        result += encode(key) + "=" + encode(value) + std::string(newLine) + bytes.substr(last.next);
    } else {
        result = bytes;
        // Without this the new header would be glued to an unfinished last line and not be
        // recognised as a section.
        if (!result.empty() && result.back() != '\n' && result.back() != '\r')
            result += newLine;
        result += "[" + encode(section) + "]" + std::string(newLine) + encode(key) + "=" + encode(value) +
                  std::string(newLine);
    }
    writeFileAtomic(path_, result);
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int value)
{
    writeText(section, key, std::to_string(value));
}

} // namespace quorin::os
