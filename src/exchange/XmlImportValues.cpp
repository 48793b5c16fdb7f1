/*
 * Finds elements by a path with "/" between the names, turns their text into values and dates, and
 * reads the PERS elements into person records. xmlValue, xmlText and hasElement all search through
 * firstElementAt, and the date readers build on xmlText. They differ in how they treat absence: an
 * empty text, no date, a default date or an exception.
 */
#include "common/TextUtils.h"
#include "exchange/XmlImportDetail.h"
#include "exchange/XmlValueError.h"
#include "platform/text/Utf8.h"

namespace quorin::exchange::detail {

using common::trimText;

// Follows one child for each inner name and returns all the children with the last name. For
// "A/B/C" the loop steps to A and then B, and the C elements under that B are the result.
std::vector<xml::Node> elementsAt(const xml::Node& base, std::string_view path)
{
    xml::Node node = base;
    std::size_t start = 0;
    for (std::size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', start)) {
        // A missing step leaves an empty node that is carried to the end, so the result is an
        // empty list rather than an error.
        node = node ? node.child(path.substr(start, slash - start)) : xml::Node();
        start = slash + 1;
    }
    return node ? node.children(path.substr(start)) : std::vector<xml::Node>{};
}

xml::Node firstElementAt(const xml::Node& base, std::string_view path)
{
    xml::Node node = base;
    std::size_t start = 0;
    // Stops at the first missing step; a path without "/" skips the loop and looks directly under
    // base.
    for (std::size_t slash = path.find('/'); node && slash != std::string_view::npos; slash = path.find('/', start)) {
        node = node.child(path.substr(start, slash - start));
        start = slash + 1;
    }
    return node ? node.child(path.substr(start)) : xml::Node();
}

db::Value xmlValue(const xml::Node& base, std::string_view path, XmlValueKind kind, bool orNull)
{
    return readXmlValue(firstElementAt(base, path), {}, kind, orNull);
}

// A missing element and one with only blanks both give an empty text. Use hasElement where the two
// must be told apart.
std::string xmlText(const xml::Node& base, std::string_view path)
{
    const xml::Node element = firstElementAt(base, path);
    return element ? trimText(element.text()) : std::string();
}

db::Value nullIfEmpty(const std::string& text)
{
    return text.empty() ? db::Value() : db::Value(text);
}

// True for an element that is present but empty as well.
bool hasElement(const xml::Node& base, std::string_view path)
{
    return static_cast<bool>(firstElementAt(base, path));
}

// Three outcomes: no date for a blank text, the date for a readable one, and XmlValueError for the
// rest. element serves only the message.
std::optional<DateTime> dateOfText(const std::string& text, std::string_view element)
{
    const std::string trimmed = trimText(text);
    if (trimmed.empty())
        return std::nullopt;
    if (auto date = DateTime::parse(trimmed))
        return date;
    throw XmlValueError("Элемент " + std::string(element) + ": текст \"" + trimmed + "\" не является датой");
}

std::optional<DateTime> xmlDate(const xml::Node& base, std::string_view path)
{
    return dateOfText(normalizeDateText(xmlText(base, path), 0), path);
}

// Unlike xmlDate, treats a missing or empty element as an error.
DateTime requiredDate(const xml::Node& base, std::string_view path)
{
    if (auto date = xmlDate(base, path))
        return *date;
    throw XmlValueError("Элемент " + std::string(path) + " не заполнен");
}

// Stands for an unknown birth date, so that date fields without an empty state can still be
// filled.
DateTime noBirthDate()
{
    return DateTime::fromDate(1900, 1, 1);
}

namespace {

std::string textOf(const xml::Node& pers, std::string_view name)
{
    return xmlValue(pers, name, XmlValueKind::Text).toText();
}

// Only a missing or empty date gets the default; an unreadable one still throws.
DateTime birthDate(const xml::Node& pers, std::string_view name)
{
    return xmlDate(pers, name).value_or(noBirthDate());
}

// Every occurrence, trimmed, followed by ";".
std::string codeList(const xml::Node& pers, std::string_view name)
{
    // Two elements "1" and "2" give "1;2;", and none gives an empty text.
    std::string list;
    for (const auto& element : pers.children(name))
        list += trimText(element.text()) + ";";
    return list;
}

} // namespace

std::string documentSeries(const std::string& docType, std::string series)
{
    if (docType != "14")
        return series;
    // A passport series is two pairs of digits with a blank between them.
    const auto chars = text::characters(series);
    // Works in characters, not bytes, since a letter outside ASCII takes several bytes in UTF-8.
    const auto part = [&](std::size_t first, std::size_t count) {
        return std::string(text::characterRange(series, first, count));
    };
    // "4510" becomes "45 10".
    if (chars.size() == 4 && chars[2] != " ")
        return part(0, 2) + " " + part(2, 2);
    // Drops one surplus blank at index 3: "45  10" with two blanks becomes "45 10". A series
    // already in that form has five characters and passes unchanged.
    if (chars.size() > 5 && chars[3] == " ")
        return part(0, 3) + part(4, chars.size() - 4);
    return series;
}

// Gives one record per PERS in document order, without merging repeated ID_PAC values. A missing
// birth date, of the patient or of the second person (DR_P), becomes the date of noBirthDate.
std::vector<rPers> readPersons(const xml::Node& root)
{
    std::vector<rPers> persons;
    for (const auto& pers : root.children("PERS")) {
        rPers p;
        p.idPac = trimText(pers.child("ID_PAC") ? pers.child("ID_PAC").text() : "");
        p.fam = textOf(pers, "FAM");
        p.im = textOf(pers, "IM");
        p.ot = textOf(pers, "OT");
        p.w = static_cast<int>(xmlValue(pers, "W", XmlValueKind::Integer).toInt());
        p.dr = birthDate(pers, "DR");
        p.mr = trimText(textOf(pers, "MR"));
        p.dost = codeList(pers, "DOST");
        p.famP = textOf(pers, "FAM_P");
        p.imP = textOf(pers, "IM_P");
        p.otP = textOf(pers, "OT_P");
        p.wP = static_cast<int>(xmlValue(pers, "W_P", XmlValueKind::Integer).toInt());
        p.drP = birthDate(pers, "DR_P");
        p.dostP = codeList(pers, "DOST_P");
        p.snils = textOf(pers, "SNILS");
        p.docType = textOf(pers, "DOCTYPE");
        // Needs docType from the line before, because only type 14 has its series rearranged.
        p.docSer = documentSeries(p.docType, textOf(pers, "DOCSER"));
        p.docNum = textOf(pers, "DOCNUM");
        p.docDate = xmlValue(pers, "DOCDATE", XmlValueKind::DateText).textOr("");
        p.docOrg = textOf(pers, "DOCORG");
        p.okatoG = textOf(pers, "OKATOG");
        p.kladrG = textOf(pers, "KLADRG");
        p.okatoP = textOf(pers, "OKATOP");
        persons.push_back(std::move(p));
    }
    return persons;
}

} // namespace quorin::exchange::detail
