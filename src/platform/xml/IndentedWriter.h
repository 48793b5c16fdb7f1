#pragma once

#include "platform/xml/Document.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quorin::xml {

// Appends the indented text of the nodes to `lines`, one element per line:
// an element with child elements opens and closes on lines of its own with
// its children two blanks further in, an element without text is written
// "<name/>", an element with text holds its whole text on one line. The
// declaration becomes "<?xml ...?>". Texts are escaped (&amp; &lt; &gt;, and
// &quot; in attribute values); lines are UTF-8.
void xmlNodeToLines(std::vector<std::string>& lines, const std::string& indent, const std::vector<Node>& nodes);

// Writes the document through xmlNodeToLines as a Windows-1251 text file with
// CR LF line ends, replacing an existing file only once the new one is
// complete. A character Windows-1251 lacks is written as a character
// reference. Throws XmlError.
void saveXmlIndented(const Document& document, const std::filesystem::path& fileName);

} // namespace quorin::xml
