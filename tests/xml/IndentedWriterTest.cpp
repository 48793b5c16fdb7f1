// The indented writer: whole files compared byte for byte.
#include "platform/xml/IndentedWriter.h"

#include "platform/text/Codepage.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::xml;

namespace {

// The input that belongs to sampleText: a change here needs the same change there.
Document sampleDocument()
{
    Document doc;
    Node root = doc.createRoot("ZL_LIST");
    Node zglv = root.appendElement("ZGLV");
    zglv.appendElement("VERSION").setText("3.2");
    zglv.appendElement("DATA").setText("2024-03-05");
    zglv.appendElement("SD_Z"); // no text: an empty element
    Node zap = root.appendElement("ZAP");
    zap.setAttribute("N", "1");
    zap.setAttribute("NOTE", "\"a\" & <b>");
    zap.appendElement("FAM").setText("Щукин & Сын <ООО> №1");
    zap.appendElement("SYM").setText("☺ ok"); // not in Windows-1251
    zap.appendElement("EMPTY").setText("");
    return doc;
}

// Kept in UTF-8 and converted by the test before comparing. The sign ☺ is not in Windows-1251 and
// becomes a reference to its number, U+263A or 9786, while № is in the code page and stays. An
// element with an empty text is written like one without any.
const std::string sampleText =
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
    "<ZL_LIST>\r\n"
    "  <ZGLV>\r\n"
    "    <VERSION>3.2</VERSION>\r\n"
    "    <DATA>2024-03-05</DATA>\r\n"
    "    <SD_Z/>\r\n"
    "  </ZGLV>\r\n"
    "  <ZAP N=\"1\" NOTE=\"&quot;a&quot; &amp; &lt;b&gt;\">\r\n"
    "    <FAM>Щукин &amp; Сын &lt;ООО&gt; №1</FAM>\r\n"
    "    <SYM>&#9786; ok</SYM>\r\n"
    "    <EMPTY/>\r\n"
    "  </ZAP>\r\n"
    "</ZL_LIST>\r\n";

TEST(SaveXmlIndented, WritesTheExpectedWindows1251File)
{
    test::TempDir dir;
    const auto file = dir / "HM1137T37_2403001.xml";
    // The target already exists, so saving has to replace the old content entirely.
    test::writeFile(file, "an older file that is replaced");
    saveXmlIndented(sampleDocument(), file);
    EXPECT_EQ(test::readFile(file), text::toCp1251(sampleText));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1u); // no temporary left behind
}

TEST(SaveXmlIndented, ReadingAndSavingAgainGivesTheSameFile)
{
    test::TempDir dir;
    saveXmlIndented(sampleDocument(), dir / "a.xml");
    // Loading drops the line breaks and indentation of the first file; if they stayed as text
    // nodes, the second file would not come out the same.
    const Document doc = Document::load(dir / "a.xml");
    const Node zap = doc.root().child("ZAP");
    EXPECT_EQ(zap.attribute("NOTE"), "\"a\" & <b>");
    EXPECT_EQ(zap.child("FAM").text(), "Щукин & Сын <ООО> №1");
    EXPECT_EQ(zap.child("SYM").text(), "☺ ok");
    saveXmlIndented(doc, dir / "b.xml");
    EXPECT_EQ(test::readFile(dir / "b.xml"), test::readFile(dir / "a.xml"));
}

TEST(SaveXmlIndented, UnwritableTargetIsAnErrorAndLeavesNothing)
{
    test::TempDir dir;
    EXPECT_THROW(saveXmlIndented(sampleDocument(), dir / "no-such-folder" / "a.xml"), XmlError);
    // Neither the missing folder nor a partly written file may appear.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(XmlNodeToLines, KeepsTextsCommentsAndInstructionsBesideElements)
{
    const Document doc = Document::parse("<a>x &amp; y<b k='v'>t\r\nu</b>z<!--c--><?pi data?>\n  <e/></a>", "mixed");
    std::vector<std::string> lines = {"first"};
    // The lines are added behind those already in the vector, each with the given prefix in front
    // of its indentation.
    xmlNodeToLines(lines, "--", {doc.root()});
    // The element b with its text is a single entry, although it holds a line break: the parser
    // has turned CR LF into LF. The blanks ahead of the element e are layout and are gone.
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "--<a>", "--  x &amp; y", "--  <b k=\"v\">t\nu</b>",
                                                "--  z", "--  <!--c-->", "--  <?pi data?>", "--  <e/>",
                                                "--</a>"}));
}

TEST(XmlNodeToLines, EscapesLineBreaksThatAReaderWouldLose)
{
    Document doc;
    Node root = doc.createRoot("R");
    // A reader turns a plain line break or tab in an attribute into a blank, so both must be
    // written as character references.
    root.setAttribute("A", "1\n2\t3");
    // In a text only the CR needs a reference, since a reader would make one LF out of CR LF; the
    // LF can stand as it is.
    root.setText("a\r\nb");
    std::vector<std::string> lines;
    xmlNodeToLines(lines, "", {root});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "<R A=\"1&#10;2&#9;3\">a&#13;\nb</R>");
    // Reading the line again must give back the same values, which is the purpose of the escapes.
    const Document back = Document::parse(lines[0], "again");
    EXPECT_EQ(back.root().attribute("A"), "1\n2\t3");
    EXPECT_EQ(back.root().text(), "a\r\nb");
}

} // namespace
