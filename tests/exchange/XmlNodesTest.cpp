// The node helpers the registry readers and writers share.
#include "exchange/XmlNodes.h"

#include "exchange/XmlValueError.h"
#include "platform/xml/IndentedWriter.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::exchange;

namespace {

// XML allows a single root element, so callers wrap loose elements in one before they come here.
xml::Document parse(const std::string& text)
{
    return xml::Document::parse(text, "test");
}

// An element counts as missing if the list has no item at the index or its text is only blanks.
// The kind then decides the result: 0 for Integer, Real and Money, an empty text for Text, and
// null for IntegerOrNull and DateText.
TEST(ReadXmlValue, PresentAndMissingElementsOfEachKind)
{
    using K = XmlValueKind;
    const struct {
        const char* children; // of the root; the list is its N children
        // Counts from 0 within the list: index 1 of -3 and 7 gives 7.
        int index;
        K kind;
        // Overrides the default of the kind with null, but has no effect on a value that is
        // present, such as the 9 below.
        bool nullWhenMissing;
        // The raw form of Money counts ten-thousandths, so 1234.50 is 12345000.
        db::Value expected;
    } cases[] = {
        {"<N> 12 </N>", 0, K::Integer, false, db::Value(12)},
        {"<N>-3</N><N>7</N>", 1, K::Integer, false, db::Value(7)},
        {"<N>  </N>", 0, K::Integer, false, db::Value(0)}, // blanks only: missing
        {"<N>\t\r\n</N>", 0, K::IntegerOrNull, false, db::Value()},
        {"<N>5</N>", 1, K::Integer, false, db::Value(0)}, // no item at the index
        {"", 0, K::Integer, false, db::Value(0)},
        {"", 0, K::Text, false, db::Value("")},
        {"", 0, K::IntegerOrNull, false, db::Value()},
        {"", 0, K::Real, false, db::Value(0)},
        {"", 0, K::DateText, false, db::Value()},
        {"", 0, K::Money, false, db::Value(0)},
        {"", 0, K::Text, true, db::Value()},
        {"", 0, K::Integer, true, db::Value()},
        {"<N> Щёголев Пётр\t</N>", 0, K::Text, false, db::Value("Щёголев Пётр")},
        {"<N>9</N>", 0, K::IntegerOrNull, true, db::Value(9)},
        {"<N>12,5</N>", 0, K::Real, false, db::Value(12.5)},
        {"<N>12.5</N>", 0, K::Real, false, db::Value(12.5)},
        {"<N>2016-03-05</N>", 0, K::DateText, false, db::Value("05.03.2016")},
        {"<N>05.03.2016</N>", 0, K::DateText, false, db::Value("05.03.2016")},
        {"<N>1234.50</N>", 0, K::Money, false, db::Value(Money::fromRaw(12345000))},
        {"<N><A>1</A><B>2</B></N>", 0, K::Integer, false, db::Value(12)}, // the descendants' text
    };
    for (const auto& c : cases) {
        const xml::Document doc = parse(std::string("<R>") + c.children + "</R>");
        const auto list = doc.root().children("N");
        EXPECT_EQ(readXmlValue(list, c.index, "", c.kind, c.nullWhenMissing), c.expected)
            << c.children << " kind " << static_cast<int>(c.kind);
    }
}

TEST(ReadXmlValue, TheDefaultOfAMissingSpecialityCode)
{
    const xml::Document doc = parse("<R><SPEC_CODE>27</SPEC_CODE><E/></R>");
    const auto present = doc.root().children("SPEC_CODE");
    const auto missing = doc.root().children("E");
    // The default here is a text of four letters, not a database null. The name passed as an
    // argument selects it, since the element in the list is called E; asking for null when missing
    // takes precedence over it.
    EXPECT_EQ(readXmlValue(missing, 0, "SPEC_CODE", XmlValueKind::Integer, false), db::Value("null"));
    EXPECT_EQ(readXmlValue(missing, 0, "SPEC_CODE", XmlValueKind::Integer, true), db::Value());
    EXPECT_EQ(readXmlValue(present, 0, "SPEC_CODE", XmlValueKind::Integer, false), db::Value(27));
    EXPECT_EQ(readXmlValue(missing, 0, "OTHER", XmlValueKind::IntegerOrNull, false), db::Value());
}

TEST(ReadXmlValue, ATextThatDoesNotConvertNamesTheElement)
{
    const struct {
        const char* element;
        // Real reads both 12,5 and 12.5 in the test above, but Money takes no decimal comma, so
        // 12,50 must fail.
        XmlValueKind kind;
    } cases[] = {
        {"<N_ZAP>1a</N_ZAP>", XmlValueKind::Integer},
        {"<KD>x</KD>", XmlValueKind::IntegerOrNull},
        {"<KOEF>1.2.3</KOEF>", XmlValueKind::Real},
        {"<SUMV>12,50</SUMV>", XmlValueKind::Money},
    };
    for (const auto& c : cases) {
        const xml::Document doc = parse(std::string("<R>") + c.element + "</R>");
        const xml::Node element = doc.root().firstChild();
        try {
            readXmlValue({element}, 0, "", c.kind, false);
            // Reached only if nothing was thrown. It records the failure and lets the loop go on
            // with the other kinds.
            ADD_FAILURE() << "converted " << c.element;
        } catch (const XmlValueError& e) {
            const std::string message = e.what();
            // The name was passed as an empty string, so the message can have it only from the
            // node itself.
            EXPECT_NE(message.find(element.name()), std::string::npos) << message;
            EXPECT_NE(message.find("\"" + element.text() + "\""), std::string::npos) << message;
        }
    }
}

TEST(CutDatePart, SplitsAtTheFirstSeparator)
{
    const struct {
        const char* text;
        // The digits before the first separator, with a single digit padded to two. If there are
        // none, as in -5, the part stays empty and is not padded.
        const char* part;
        // Everything between the part and the next digit is dropped. From "10 - x9:1" the part
        // takes 10, the blanks, dash and x go, and 9:1 is left for the next cut.
        const char* rest;
    } cases[] = {
        {"2016-03-05 9:07", "2016", "03-05 9:07"},
        {"3-05", "03", "05"},
        {"5", "05", ""}, // the last part is padded too
        {"05", "05", ""},
        {"", "", ""},
        {"10 - x9:1", "10", "9:1"}, // the rest starts at its first digit
        {"10:ab", "10", ""},
        {"-5", "", "5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cutDatePart(c.text), std::make_pair(std::string(c.part), std::string(c.rest))) << c.text;
}

TEST(NormalizeDateText, ExchangeDatesInTheProgramsForms)
{
    const struct {
        const char* text;
        // 0 gives the date, 1 the date with the time, 2 the time alone. A missing time becomes
        // 00:00, and seconds are cut off. A text that is not in the exchange form comes back as it
        // was in mode 0, including one with a T before the time.
        int mode;
        const char* result;
    } cases[] = {
        {"2016-03-05", 0, "05.03.2016"},
        {"2016-03-05 9:07", 1, "05.03.2016 09:07"},
        {"2016-03-05 9:07", 2, "09:07"},
        {"2016-03-05", 2, "00:00"},
        {"2016-03-05", 1, "05.03.2016 00:00"},
        {"2016-03-05 10:07:33", 1, "05.03.2016 10:07"},
        {"2016-3-5", 0, "05.03.2016"},
        {"05.03.2016", 0, "05.03.2016"},  // not the exchange form: unchanged
        {"16-03-05", 0, "16-03-05"},      // a year of two digits
        {"2016-0a-05", 0, "2016-0a-05"},  // not digits
        {"2016-03-05T09:07", 0, "2016-03-05T09:07"},
        {"", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizeDateText(c.text, c.mode), c.result) << c.text << " mode " << c.mode;
}

TEST(NodeHasText, AnyChildWithTextOrTheNodesOwnText)
{
    const struct {
        const char* xml;
        bool hasText;
    } cases[] = {
        {"<a><b/><c>x</c></a>", true}, {"<a><b/><c/></a>", false}, {"<a><b><c>deep</c></b></a>", true},
        {"<a>t</a>", true},            {"<a/>", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nodeHasText(parse(c.xml).root()), c.hasText) << c.xml;
}

// Reduces the stays to their SL_ID, which has nothing to do with the dates, so an expected order
// can be written as a list of letters.
std::vector<std::string> stayOrder(const std::vector<xml::Node>& list)
{
    std::vector<std::string> out;
    for (const xml::Node& sl : list)
        out.push_back(sl.child("SL_ID").text());
    return out;
}

// Puts the stays between two other elements, so a sort that moves them out of their place shows.
// An empty date leaves out DATE_1 altogether instead of writing an empty element.
xml::Document zSl(const std::vector<std::pair<std::string, std::string>>& stays)
{
    std::string text = "<Z_SL><IDCASE>1</IDCASE>";
    for (const auto& [id, date] : stays)
        text += "<SL><SL_ID>" + id + "</SL_ID>" + (date.empty() ? "" : "<DATE_1>" + date + "</DATE_1>") + "</SL>";
    return parse(text + "<SANK/></Z_SL>");
}

TEST(SortSlByDate, PutsTheStaysIntoDateOrderInsideTheirCase)
{
    const struct {
        // Only the day is compared: c at 08:00 stays between a and d of the same day, where a
        // comparison with the time would put it last. Blanks around a date and the dotted form are
        // accepted too.
        std::vector<std::pair<std::string, std::string>> stays;
        std::vector<std::string> order;
    } cases[] = {
        {{{"a", "2021-03-10"}, {"b", "2021-03-02"}, {"c", "2021-03-05"}}, {"b", "c", "a"}},
        {{{"a", "2021-03-05"}, {"b", "2021-03-02"}, {"c", "2021-03-05 08:00"}, {"d", "2021-03-05"}},
         {"b", "a", "c", "d"}}, // one date: document order
        {{{"a", " 05.03.2021 "}, {"b", "2021-03-04"}}, {"b", "a"}},
        {{{"a", "2021-03-10"}}, {"a"}},
        {{{"a", "not a date"}}, {"a"}}, // one stay is left alone
    };
    for (const auto& c : cases) {
        const xml::Document doc = zSl(c.stays);
        auto list = doc.root().children("SL");
        sortSlByDate(list);
        // The sort has two results that must agree: the list passed in is reordered, and so are
        // the elements in the document, which the next line reads anew.
        EXPECT_EQ(stayOrder(list), c.order);
        EXPECT_EQ(stayOrder(doc.root().children("SL")), c.order);
        EXPECT_EQ(doc.root().firstChild().name(), "IDCASE");
        EXPECT_EQ(doc.root().elements().back().name(), "SANK");
    }
}

TEST(SortSlByDate, AStayWithoutADateStopsTheSortBeforeAnythingMoves)
{
    for (const std::string bad : {"", "2021-02-30", "31.02.2021", "2021-03"}) {
        // a and b are in the wrong order and the bad date comes last. If elements were moved while
        // the dates were still being read, b would already stand before a when the error is
        // thrown.
        const xml::Document doc = zSl({{"a", "2021-03-10"}, {"b", "2021-03-02"}, {"c", bad}});
        auto list = doc.root().children("SL");
        try {
            sortSlByDate(list);
            ADD_FAILURE() << "sorted with " << bad;
        } catch (const XmlValueError& e) {
            // The message quotes the text as found; for a missing DATE_1 the quotes are empty.
            EXPECT_NE(std::string(e.what()).find("DATE_1: текст \"" + bad + "\""), std::string::npos) << e.what();
        }
        EXPECT_EQ(stayOrder(doc.root().children("SL")), (std::vector<std::string>{"a", "b", "c"}));
    }
}

TEST(AddXmlElement, LeavesOutEmptyOptionalElements)
{
    xml::Document doc;
    xml::Node root = doc.createRoot("SCHET");
    // Empty text with no attribute adds nothing, and the result says so; the lines below contain
    // no NONE.
    EXPECT_FALSE(addXmlElement(root, "NONE", ""));
    // The last argument forces the element to be written even when it is empty.
    EXPECT_TRUE(addXmlElement(root, "EMPTY", "", "", "", true));
    addXmlElement(root, "TEXT", "Иванов & Co");
    // An attribute is reason enough to keep an element without text.
    addXmlElement(root, "KOL_KD", "", "TS", "2");
    addXmlElement(root, "KOL_KD", "15", "TS", "1");
    // With an empty attribute name the attribute's value is dropped.
    addXmlElement(root, "FORCED", "x", "", "ignored", true);
    std::vector<std::string> lines;
    xml::xmlNodeToLines(lines, "", {root});
    EXPECT_EQ(lines, (std::vector<std::string>{"<SCHET>", "  <EMPTY/>", "  <TEXT>Иванов &amp; Co</TEXT>",
                                                "  <KOL_KD TS=\"2\"/>", "  <KOL_KD TS=\"1\">15</KOL_KD>",
                                                "  <FORCED>x</FORCED>", "</SCHET>"}));
}

} // namespace
