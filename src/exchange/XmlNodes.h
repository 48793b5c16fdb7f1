#pragma once

#include "platform/db/Value.h"
#include "platform/xml/Document.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Small routines over the XML document model that the registry readers and
// writers share. None keeps state between calls.
namespace quorin::exchange {

// A default for a missing element, looked up by the element's name.
struct rAltVal {
    std::string_view fieldName;
    std::string_view defaultValue;
};

// Searched in order; the doctors' update of the reference files asks for it.
inline constexpr std::array<rAltVal, 1> altValues = {{{"SPEC_CODE", "null"}}};

// What readXmlValue makes of an element's text; the numbers are the ones the
// readers have always passed.
enum class XmlValueKind : int {
    Integer = 1,       // the trimmed text as an integer; missing: 0
    Text = 2,          // the trimmed text; missing: ""
    IntegerOrNull = 3, // the trimmed text as an integer; missing: Null
    Real = 4,          // the trimmed text, "," read as ".", as a double; missing: integer 0
    DateText = 5,      // normalizeDateText of the trimmed text in mode 0; missing: Null
    Money = 6,         // the text as a fixed-point amount; missing: integer 0
};

// The value of the element at `index` of `list` (children of one name, in
// document order). The element counts as missing when there is none at that
// index or its text is empty once blanks and control characters are trimmed
// from both ends; a missing element gives the default of `name` from
// altValues when there is one, else the missing value of the kind, and Null
// whatever those give when `nullWhenMissing` is set. `name` only chooses the
// default; the caller selected the element when it built the list. A text that
// does not convert throws XmlValueError naming the element and the text.
db::Value readXmlValue(const std::vector<xml::Node>& list, int index, std::string_view name, XmlValueKind kind,
                       bool nullWhenMissing);
// The same of one element; a null node is a missing one.
db::Value readXmlValue(const xml::Node& element, std::string_view name, XmlValueKind kind, bool nullWhenMissing);

// Splits off the leading part of a date text: up to the first blank, "-" or
// ":" (the whole text when there is none), with a "0" put in front of a part
// of one character; the rest is what follows the separator from its first
// digit on (empty when no digit follows).
std::pair<std::string, std::string> cutDatePart(std::string_view text);

// The exchange format's date text "YYYY-MM-DD[ H:MM]" as the program writes
// dates: mode 0 "DD.MM.YYYY", mode 1 "DD.MM.YYYY HH:MM", mode 2 "HH:MM" (a
// missing hour or minute is "00"). A text whose year is not four digits, or
// whose month or day is not two, is no such date and comes back unchanged.
std::string normalizeDateText(std::string_view text, int mode);

// Whether one of the node's children carries text; for a node without
// children, whether the node's own text is not empty.
bool nodeHasText(const xml::Node& node);

// Puts the SL elements of `list` (the SL children of one Z_SL) into the order
// of their DATE_1 inside their parent; stays of one date keep their order.
// Afterwards `list` holds the parent's SL children in the new order. A DATE_1
// that is no date throws XmlValueError before anything is moved.
void sortSlByDate(std::vector<xml::Node>& list);

// Appends the element `name` to `parent` when `force` is set, `text` is not
// empty or `tsSwitch` is not empty; it gets the attribute TS = `tsValue` when
// `tsSwitch` is not empty, and `text` as its text. Returns the new element, or
// a null node when nothing was added.
xml::Node addXmlElement(xml::Node parent, std::string_view name, std::string_view text,
                        std::string_view tsSwitch = {}, std::string_view tsValue = {}, bool force = false);

} // namespace quorin::exchange
