/*
 * Turns a tree of nodes into indented lines of text and saves them as a Windows-1251 file.
 * xmlNodeToLines and elementToLines call each other down the tree, appending to one shared vector
 * and passing on an indent that grows by two blanks a level. Everything stays UTF-8 until
 * saveXmlIndented has joined the lines and converts them in one go. So escape has to replace the
 * characters the code page lacks before that conversion.
 */
#include "platform/xml/IndentedWriter.h"

#include "platform/os/Files.h"
#include "platform/text/Codepage.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <unordered_set>

namespace quorin::xml {
namespace {

// The characters beyond ASCII that Windows-1251 can hold.
const std::unordered_set<char32_t>& cp1251Characters()
{
    // Built once, on the first call, since escape looks up each well-formed character beyond ASCII
    // here.
    static const std::unordered_set<char32_t> set = [] {
        std::unordered_set<char32_t> s;
        for (int b = 0x80; b <= 0xFF; ++b) {
            const std::string utf8 = text::fromCp1251(std::string(1, static_cast<char>(b)));
            size_t at = 0;
            const char32_t c = text::nextCodePoint(utf8, at);
            // U+FFFD never enters the set, so a well-formed U+FFFD in a text is written as the
            // reference &#65533;.
            if (c != 0 && c != 0xFFFD)
                s.insert(c);
        }
        return s;
    }();
    return set;
}

// The XML escapes; in attribute values also the double quote and the
// whitespace that a reader would otherwise turn into blanks.
std::string escape(std::string_view s, bool attribute)
{
    std::string out;
    out.reserve(s.size() + 16);
    for (std::size_t i = 0; i < s.size();) {
        const char ch = s[i];
        if (static_cast<unsigned char>(ch) >= 0x80) {
            const std::size_t n = text::utf8Length(s, i);
            if (n == 1) {
                out += ch; // a broken byte: the code page conversion marks it
                ++i;
            } else {
                // nextCodePoint moves the position it is given; a copy keeps i at the first byte
                // for substr below.
                std::size_t at = i;
                const char32_t c = text::nextCodePoint(s, at);
                // "Ж" (U+0416) is in the set and its two bytes are copied; "→" (U+2192) is not and
                // becomes "&#8594;".
                if (cp1251Characters().count(c))
                    out.append(s.substr(i, n));
                else
                    out += "&#" + std::to_string(static_cast<unsigned long>(c)) + ";";
                i += n;
            }
            continue;
        }
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\r': out += "&#13;"; break; // a reader would fold CR LF into LF
        case '"': out += attribute ? "&quot;" : "\""; break;
        // In element text a line feed stays bare, so one entry of `lines` may span several lines
        // of the file.
        case '\n': out += attribute ? "&#10;" : "\n"; break;
        case '\t': out += attribute ? "&#9;" : "\t"; break;
        default: out += ch;
        }
        ++i;
    }
    return out;
}

bool isBlank(const std::string& s)
{
    // An empty string counts as blank too, since all_of is true for an empty range.
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// An element is written on one line when it holds nothing but text.
bool holdsOnlyText(const Node& element)
{
    // CDATA sections count as text, and an element without children passes as well. A single
    // comment is enough to fail: its element is then spread over lines of its own.
    for (Node c = element.firstChild(); c; c = c.nextSibling())
        if (c.kind() != NodeKind::Text)
            return false;
    return true;
}

void elementToLines(std::vector<std::string>& lines, const std::string& indent, const Node& node)
{
    std::string attributes;
    for (const auto& [name, value] : node.attributes())
        attributes += " " + name + "=\"" + escape(value, true) + "\"";
    const std::string name = node.name();

    if (node.hasChildNodes() && !holdsOnlyText(node)) {
        lines.push_back(indent + "<" + name + attributes + ">");
        xmlNodeToLines(lines, indent + "  ", node.childNodes());
        lines.push_back(indent + "</" + name + ">");
        return;
    }
    // Joins the element's text and CDATA nodes, so a CDATA section comes out as ordinary escaped
    // text. Text of blanks alone is kept here, as "<a> </a>", unlike blanks beside child elements.
    const std::string text = node.text();
    if (text.empty())
        lines.push_back(indent + "<" + name + attributes + "/>");
    else
        lines.push_back(indent + "<" + name + attributes + ">" + escape(text, false) + "</" + name + ">");
}

} // namespace

void xmlNodeToLines(std::vector<std::string>& lines, const std::string& indent, const std::vector<Node>& nodes)
{
    for (const Node& node : nodes) {
        switch (node.kind()) {
        case NodeKind::Element:
            elementToLines(lines, indent, node);
            break;
        case NodeKind::Declaration:
            lines.push_back(indent + "<?xml " + node.text() + "?>");
            break;
        case NodeKind::ProcessingInstruction: {
            const std::string data = node.text();
            lines.push_back(indent + "<?" + node.name() + (data.empty() ? "" : " " + data) + "?>");
            break;
        }
        case NodeKind::Comment:
            lines.push_back(indent + "<!--" + node.text() + "-->");
            break;
        case NodeKind::Text: {
            // Text beside child elements (mixed content) keeps its place on a
            // line of its own; the blanks of a former layout are dropped.
            const std::string text = node.text();
            if (!isBlank(text))
                lines.push_back(indent + escape(text, false));
            break;
        }
        // Nodes that kind() does not class, such as a document type declaration, add no line.
        case NodeKind::Other:
            break;
        }
    }
}

void saveXmlIndented(const Document& document, const std::filesystem::path& fileName)
{
    std::vector<std::string> lines;
    xmlNodeToLines(lines, "", document.childNodes());
    std::string content;
    for (const std::string& line : lines)
        content += line + "\r\n";
    try {
        os::writeFileAtomic(fileName, text::toCp1251(content));
    } catch (const std::runtime_error& e) {
        // Callers need to catch only XmlError for a runtime_error from the conversion or the
        // write; the message is kept.
        throw XmlError(e.what());
    }
}

} // namespace quorin::xml
