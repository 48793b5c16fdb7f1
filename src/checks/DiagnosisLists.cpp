/*
 * Matches a diagnosis code against a comma list of codes and ranges, and takes a stay's own
 * diagnosis list apart to find repeated codes. For matching, the marks are stripped from the code
 * and the list is walked item by item until one covers the code; the item's length and punctuation
 * pick the rule applied to it. The duplicate search works on the parsed list and words its result
 * with the names of the two types. No state is kept between calls.
 */
#include "checks/DiagnosisLists.h"

#include "common/TextUtils.h"

#include <algorithm>

namespace quorin::checks {

using common::isDigitChar;

namespace {

// Group numbers of ranges are written with two digits.
std::string groupNumber(int n)
{
    // Without the zero, group 5 would give "I5" and miss the code "I05".
    return (n >= 0 && n < 10 ? "0" : "") + std::to_string(n);
}

// Text that is not a number throws here, so callers check the item's length and punctuation first.
int number(std::string_view item, std::size_t pos, std::size_t count)
{
    return common::strToInt(item.substr(pos, count));
}

// The group itself, or followed by "." and one or two digits.
bool inGroup(std::string_view code, std::string_view group)
{
    // For group "I20" this takes "I20", "I20.1" and "I20.15", but not "I200", "I20." or "I20.151".
    if (code == group)
        return true;
    if (!code.starts_with(group) || code.size() < group.size() + 2 || code[group.size()] != '.')
        return false;
    const std::string_view digits = code.substr(group.size() + 1);
    return digits.size() <= 2 && common::allDigits(digits);
}

// The groups letter + from .. letter + to, each with any suffix.
bool inGroups(std::string_view code, char letter, int from, int to)
{
    // Both ends belong to the range; with `from` above `to` nothing matches.
    for (int n = from; n <= to; ++n)
        if (inGroup(code, letter + groupNumber(n)))
            return true;
    return false;
}

// The stem followed by one digit no greater than `last`.
bool stemAndDigit(std::string_view code, std::string_view stem, char last = '9')
{
    // With the stem "I20.1" this takes "I20.15" but neither "I20.1" itself nor "I20.153", so
    // callers compare the bare stem separately where it counts.
    return code.size() == stem.size() + 1 && code.starts_with(stem) && isDigitChar(code.back()) && code.back() <= last;
}

// An item's form is told by its length and where its "." and "-" stand; X and
// Y are letters, aa and bb group numbers, d and e digits.
bool itemMatches(std::string_view code, std::string_view item)
{
    const auto at = [&](std::size_t i, char c) { return i < item.size() && item[i] == c; };
    switch (item.size()) {
    case 3: // Xaa
        return inGroup(code, item);
    case 4: // Xaa.
        return at(3, '.') && (code == item || code == item.substr(0, 3));
    case 5: // Xaa.d
        return at(3, '.') && (code == item || stemAndDigit(code, item));
    case 6: // Xaa.dd
        return at(3, '.') && code == item;
    case 7:
        if (at(3, '-')) { // Xaa-Ybb: one letter only
            // Both numbers are read before the letters are compared, so a range across two letters
            // still throws when they are not digits.
            const int from = number(item, 1, 2);
            const int to = number(item, 5, 2);
            return item[0] == item[4] && inGroups(code, item[0], from, to);
        }
        return at(3, '.') && code == item;
    case 9:
        if (at(3, '.') && at(5, '-')) { // Xaa.d-Ybb
            const int from = number(item, 1, 2);
            const int to = number(item, 7, 2);
            // The first group is tested on its own, so the whole groups begin at from + 1: for
            // "I10.1-I15" these are I11 to I15.
            return code == item.substr(0, 5) || code == item.substr(6, 3) || stemAndDigit(code, item.substr(0, 4)) ||
                   inGroups(code, item[0], from + 1, to);
        }
        if (at(3, '-') && at(7, '.')) { // Xaa-Ybb.e: e does not narrow the last group
            const int from = number(item, 1, 2);
            const int to = number(item, 5, 2);
            const int last = number(item, 8, 1);
            const std::string_view upper = item.substr(4, 5);
            return inGroup(code, item.substr(0, 3)) || code == upper ||
                   stemAndDigit(code, upper, static_cast<char>('0' + last)) ||
                   inGroups(code, item[0], from + 1, to);
        }
        return false;
    case 11:
        if (at(3, '.') && at(5, '-') && at(9, '.')) { // Xaa.d-Ybb.e: d and e do not narrow the range
            const int from = number(item, 1, 2);
            const int to = number(item, 7, 2);
            // A code holding Xaa.d covers Xaa.d followed by a digit too.
            if (code.find(item.substr(0, 5)) != std::string_view::npos)
                return true;
            // An empty code would be found in any text, so it is excluded first.
            if (!code.empty() && item.substr(6, 3).find(code) != std::string_view::npos)
                return true;
            for (int n = from; n <= to; ++n) {
                const std::string group = item[0] + groupNumber(n);
                // The length test keeps code[4], the character after the point, within bounds;
                // whatever follows it is not looked at.
                if (code == group || (code.size() >= 5 && code.starts_with(group + ".") && isDigitChar(code[4])))
                    return true;
            }
        }
        return false;
    case 13:
        if (at(3, '.') && at(6, '-') && at(10, '.')) { // Xaa.dd-Xaa.ee
            const int from = number(item, 4, 2);
            const int to = number(item, 11, 2);
            const std::string_view stem = item.substr(0, 4);
            for (int n = from; n <= to; ++n) {
                // The number may be written with or without its leading zero: "I20.01-I20.15"
                // takes both "I20.01" and "I20.1" at n = 1.
                if (code.starts_with(stem) && (code.substr(4) == groupNumber(n) ||
                                               (n >= 0 && n < 10 && code.substr(4) == std::to_string(n))))
                    return true;
            }
        }
        return false;
    default:
        return false;
    }
}

} // namespace

bool diagInCodeList(std::string_view code, std::string_view list)
{
    std::string diag(code);
    std::erase_if(diag, [](char c) { return c == '*' || c == '+'; });

    std::string items = common::trimText(list);
    // The psychiatric lists write F10.0-F19.9 for F10-F19.9.
    if (items.size() >= 5 && items.starts_with('F') && items.find('-') != std::string::npos &&
        items.compare(3, 2, ".0") == 0)
        items.erase(3, 2);

    // The view is taken only after the erase, which shifts the text it points into.
    std::string_view rest = items;
    for (;;) {
        const auto comma = rest.find(',');
        if (comma == std::string_view::npos)
            return !common::trimText(rest).empty() && itemMatches(diag, rest);
        // The first match ends the walk, so a range with bad numbers throws only when no earlier
        // item matched.
        if (itemMatches(diag, rest.substr(0, comma)))
            return true;
        rest.remove_prefix(comma + 1);
    }
}

std::vector<rDiag> parseDiagList(std::string_view list)
{
    std::vector<rDiag> diags;
    std::size_t pos = 0;
    while (pos < list.size()) {
        // Without a further separator the item runs to the end of the list, and pos then passes
        // the end and stops the loop.
        const auto end = std::min(list.find_first_of(", ", pos), list.size());
        const std::string_view item = list.substr(pos, end - pos);
        pos = end + 1;
        if (item.empty())
            continue;
        const auto bracket = item.find('(');
        if (bracket == std::string_view::npos)
            diags.push_back({std::string(item), 0});
        else
            diags.push_back({std::string(item.substr(0, bracket)),
                             static_cast<std::uint8_t>(common::strToInt(item.substr(bracket + 1, 2)))});
    }
    return diags;
}

void diagTypeName(std::uint8_t type, std::string& name)
{
    switch (type) {
    case 0: name = "основной"; break;
    case 22: name = "сопутствующий"; break;
    case 23: name = "осложнение"; break;
    default: name.clear(); break;
    }
}

void findDuplicateDiags(std::string_view list, std::string& result)
{
    result.clear();
    if (list.ends_with(','))
        list.remove_suffix(1);
    const std::vector<rDiag> diags = parseDiagList(list);
    for (std::size_t i = 0; i < diags.size(); ++i) {
        for (std::size_t j = i + 1; j < diags.size(); ++j) {
            // Only the codes are compared, so the same code under two types is a repeat. The outer
            // loop decides which is reported: "I20,I10(22),I10(23),I20" gives I20, whose first
            // entry stands earliest.
            if (diags[i].diagCode != diags[j].diagCode)
                continue;
            std::string first, second;
            diagTypeName(diags[i].diagType, first);
            diagTypeName(diags[j].diagType, second);
            result = "Дублирующиеся диагнозы: " + diags[i].diagCode + "(" + first + ") и " + diags[j].diagCode + "(" +
                     second + ")";
            return;
        }
    }
}

} // namespace quorin::checks
