// Reading documents: code page, navigation, refused and broken input.
#include "platform/xml/Document.h"

#include "platform/text/Codepage.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace quorin;
using namespace quorin::xml;

namespace {

// Gives the names in document order, so that a whole list of children can be compared at once.
std::vector<std::string> names(const std::vector<Node>& nodes)
{
    std::vector<std::string> out;
    for (const Node& n : nodes)
        out.push_back(n.name());
    return out;
}

TEST(Document, ReadsAWindows1251FileIntoUtf8)
{
    test::TempDir dir;
    const auto file = dir / "LM1137T37_2403001.XML";
    // The literal is UTF-8 in this source; it is converted so that the bytes on disk agree with
    // the encoding the declaration names.
    test::writeFile(file, text::toCp1251("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
                                         "<PERS_LIST>\r\n"
                                         "  <ZGLV><VERSION>3.2</VERSION></ZGLV>\r\n"
                                         "  <PERS N=\"Ёлкин\">\r\n"
                                         "    <FAM>Щёголев</FAM>\r\n"
                                         "    <IM> Пётр </IM>\r\n"
                                         "    <DOST>1</DOST>\r\n"
                                         "    <DOST>2</DOST>\r\n"
                                         "  </PERS>\r\n"
                                         "</PERS_LIST>\r\n"));
    const Document doc = Document::load(file);
    const Node root = doc.root();
    EXPECT_EQ(root.name(), "PERS_LIST");
    // The root has no parent node, although the declaration stands beside it at the top of the
    // document.
    EXPECT_FALSE(root.parent());
    const Node pers = root.child("PERS");
    ASSERT_TRUE(pers);
    EXPECT_EQ(pers.attribute("N"), "Ёлкин");
    // A missing attribute gives nullopt, which keeps it apart from one that is present but empty.
    EXPECT_EQ(pers.attribute("M"), std::nullopt);
    EXPECT_EQ(names(pers.childNodes()), (std::vector<std::string>{"FAM", "IM", "DOST", "DOST"})); // layout blanks dropped
    EXPECT_EQ(pers.child("FAM").text(), "Щёголев");
    // Blanks around a text are part of it and stay; only the blanks between elements, which serve
    // the layout, are dropped.
    EXPECT_EQ(pers.child("IM").text(), " Пётр ");
    const auto dost = pers.children("DOST");
    ASSERT_EQ(dost.size(), 2u);
    EXPECT_EQ(dost[1].text(), "2");
    // The line break between the two elements is gone from the tree, so the next sibling is the
    // element itself and not a text node.
    EXPECT_EQ(dost[0].nextSibling(), dost[1]);
    EXPECT_EQ(dost[1].parent(), pers);
    // A child that does not exist gives a Node that tests false, not an exception.
    EXPECT_FALSE(pers.child("OT"));
    EXPECT_EQ(root.firstChild().name(), "ZGLV");
    EXPECT_EQ(root.firstChild().nextSibling(), pers);
    // The text of an element joins all texts below it in document order: 3.2, Щёголев, Пётр with
    // its two blanks, 1 and 2, with nothing put between them.
    EXPECT_EQ(root.text(), "3.2Щёголев Пётр 12");

    // The XML declaration counts as a node of the document, in front of the root, and its text is
    // what stands after the word xml.
    const auto top = doc.childNodes();
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].kind(), NodeKind::Declaration);
    EXPECT_EQ(top[0].text(), "version=\"1.0\" encoding=\"windows-1251\"");
    EXPECT_EQ(top[1], root);
}

// An element is found by its whole name, its namespace prefix included, and
// never a node of another kind.
TEST(Document, ElementsAreFoundByTheirWholeName)
{
    const Document doc = Document::parse("<R xmlns:p=\"urn:p\"><!--FAM-->text<FA/><FAMX/><p:FAM>1</p:FAM>"
                                         "<FAM>2</FAM><p:FAM>3</p:FAM><FAM_P/></R>",
                                         "test.xml");
    const Node root = doc.root();
    struct Case {
        const char* name;
        std::vector<std::string> texts; // of the elements found, in order
    };
    // The names that find nothing are the near misses: a prefix with or without its colon, a local
    // name with an empty prefix, an empty name, and the names of comment and text nodes. FA must
    // not find FAMX, nor FAM the prefixed elements.
    const Case cases[] = {
        {"FAM", {"2"}}, {"p:FAM", {"1", "3"}}, {"FA", {""}}, {"FAM_P", {""}}, {"p:", {}},
        {"p", {}},      {":FAM", {}},          {"", {}},     {"#comment", {}}, {"#text", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> texts;
        for (const Node& n : root.children(c.name)) {
            EXPECT_TRUE(n.isElement(c.name)) << c.name;
            texts.push_back(n.text());
        }
        EXPECT_EQ(texts, c.texts) << c.name;
        // child() must give the first of the elements that children() gives, and a Node that tests
        // false where there are none.
        EXPECT_EQ(root.child(c.name) ? root.child(c.name).text() : "<none>",
                  c.texts.empty() ? "<none>" : c.texts.front())
            << c.name;
    }
    EXPECT_FALSE(root.firstChild().isElement("FAM")); // the comment
    // A Node that stands for nothing can still be asked and answers false.
    EXPECT_FALSE(Node().isElement("FAM"));
    EXPECT_TRUE(root.isElement("R"));
}

// Watches a file for any opening or reading while it lives.
class AccessWatch {
public:
    // The watch needs the descriptor, so fd_ has to stay declared ahead of watch_: members are
    // initialised in the order of their declaration. Without IN_NONBLOCK, touched() would hang
    // whenever nothing had happened to the file.
    explicit AccessWatch(const std::filesystem::path& file)
        : fd_(inotify_init1(IN_NONBLOCK)), watch_(inotify_add_watch(fd_, file.c_str(), IN_OPEN | IN_ACCESS))
    {
    }
    // Closing the inotify descriptor removes its watch too.
    ~AccessWatch() { close(fd_); }
    // Has to be checked before the watch is relied on: if either call failed, touched() would
    // answer false whatever happened to the file.
    bool ready() const { return fd_ >= 0 && watch_ >= 0; }
    // A read gives the queued events, or -1 at once when there are none. It also takes them off
    // the queue, so a second call tells only of what came since.
    bool touched() const
    {
        char buffer[4096];
        return read(fd_, buffer, sizeof buffer) > 0;
    }

private:
    int fd_;
    int watch_;
};

TEST(Document, RefusesDocumentsThatReachOutsideThemselves)
{
    test::TempDir dir;
    const auto secret = dir / "secret.txt";
    test::writeFile(secret, "SECRET");
    const std::string url = "file://" + secret.string();
    // The ways to name another file: an external subset by SYSTEM, alone or with an internal one,
    // or by PUBLIC, a general entity, a parameter entity, and an unparsed entity with its
    // notation. The entry with x and y names no file at all and is refused for the entities it
    // declares.
    const std::vector<std::string> refused = {
        "<!DOCTYPE a SYSTEM \"" + url + "\"><a/>",
        "<!DOCTYPE a SYSTEM \"" + url + "\" [<!ELEMENT a ANY>]><a/>",
        "<!DOCTYPE a PUBLIC \"-//X//DTD X//EN\" \"" + url + "\"><a/>",
        "<!DOCTYPE a [<!ENTITY x SYSTEM \"" + url + "\">]><a>&x;</a>",
        "<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + url + "\"> %p;]><a/>",
        "<!DOCTYPE a [<!ENTITY x \"lol\"><!ENTITY y \"&x;&x;&x;&x;\">]><a>&y;</a>",
        "<!DOCTYPE a [<!NOTATION n SYSTEM \"x\"><!ENTITY u SYSTEM \"" + url + "\" NDATA n>]><a/>",
    };
    for (const std::string& xml : refused) {
        // Made after the secret was written, so that the test's own writing is not counted, and
        // made anew for each document.
        const AccessWatch watch(secret);
        ASSERT_TRUE(watch.ready());
        const auto file = dir / "in.xml";
        test::writeFile(file, xml);
        try {
            Document::load(file);
            ADD_FAILURE() << "loaded: " << xml;
        } catch (const XmlError& e) {
            // The refusal must name the file, and the next check sees that nothing of the secret's
            // content got into the message.
            EXPECT_NE(std::string(e.what()).find(file.string() + " отвергнут"), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("SECRET"), std::string::npos);
        }
        EXPECT_FALSE(watch.touched()) << xml;
    }
}

TEST(Document, HostileAndBrokenInputGivesAClearErrorOrAHarmlessResult)
{
    test::TempDir dir;
    const auto secret = dir / "secret.txt";
    test::writeFile(secret, "SECRET");
    const std::string decl = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n";
    const struct {
        const char* name;
        std::string bytes;
        const char* error; // a part of the message, or nullptr when the document loads
        std::string text;  // the root's text when it loads
    } cases[] = {
        {"external entity naming a local file",
         decl + "<!DOCTYPE a [<!ENTITY x SYSTEM \"file://" + secret.string() + "\">]>\n<a>&x;</a>", "отвергнут", ""},
        {"entity-expansion bomb",
         decl + "<!DOCTYPE a [<!ENTITY l0 \"lol\"><!ENTITY l1 \"&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;\">"
                "<!ENTITY l2 \"&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;\"><!ENTITY l3 \"&l2;&l2;&l2;&l2;&l2;&l2;&l2;"
                "&l2;&l2;&l2;\">]>\n<a>&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;</a>",
         "отвергнут", ""},
        {"truncated file", decl + "<ZL_LIST>\n<ZAP>\n<N_ZAP>1</N_Z", "строка 4", ""},
        {"declared UTF-8, written in Windows-1251", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\xCF\xE5\xF2\xF0</a>",
         "строка 2", ""},
        {"byte undefined in the declared code page", "<?xml version=\"1.0\" encoding=\"ISO-8859-8\"?>\n<a>\xA1</a>",
         "conversion failed", ""},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"x-unknown\"?>\n<a/>", "x-unknown", ""},
        // Read as Windows-1251, as declared: garbled, but nothing is lost or misread as markup.
        {"declared Windows-1251, written in UTF-8", decl + "<a>Иван</a>", nullptr, text::fromCp1251("Иван")},
        {"byte undefined in Windows-1251", decl + "<a>\xCF\x98\xF2</a>", nullptr, "П\uFFFDт"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AccessWatch watch(secret);
        ASSERT_TRUE(watch.ready());
        const auto file = dir / "HM1137T37_2403001.xml";
        test::writeFile(file, c.bytes);
        // Taken before loading, so that whatever the parser prints is caught and can be compared
        // with an empty text after the attempt.
        testing::internal::CaptureStderr();
        try {
            const Document doc = Document::load(file);
            // Reached only when loading succeeded, which is right just for the rows without an
            // error.
            EXPECT_EQ(c.error, nullptr) << "loaded";
            EXPECT_EQ(doc.root().text(), c.text);
        } catch (const XmlError& e) {
            const std::string message = e.what();
            ASSERT_NE(c.error, nullptr) << message;
            EXPECT_NE(message.find(file.string()), std::string::npos) << message;
            EXPECT_NE(message.find(c.error), std::string::npos) << message;
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // the parser's complaints go into the error
        EXPECT_FALSE(watch.touched());
    }
}

// Under the sanitizers, whose allocator takes minutes over the full sizes on
// a busy machine, the size tests read files just past their bounds: the
// refusal is the same, what only the full sizes show is the memory bound.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kJustPastTheBounds = true;
#else
constexpr bool kJustPastTheBounds = false;
#endif

// A file of one text node of 100 MB is refused by the parser's limit on a
// text node, not read into a tree; the whole attempt stays within a few
// hundred MB (the file, its decoded copy and what the parser took).
TEST(Document, AHundredMegabyteTextNodeIsAClearErrorWithinBoundedMemory)
{
    test::TempDir dir;
    const auto file = dir / "HM1137T37_2403001.xml";
    {
        // Built in a block of its own so that the string is freed before loading; otherwise its
        // 100 MB would be added to the peak measured below.
        std::string bytes = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<ZL_LIST><ZAP>";
        // 9 MB is the next whole megabyte above the limit of 8 MB on a text, so the short variant
        // is refused for the same reason as the full one.
        bytes.append((kJustPastTheBounds ? 9u : 100u) * 1024 * 1024, 'x');
        bytes += "</ZAP></ZL_LIST>\n";
        test::writeFile(file, bytes);
    }
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    try {
        Document::load(file);
        ADD_FAILURE() << "loaded";
    } catch (const XmlError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(file.string()), std::string::npos) << message;
        EXPECT_NE(message.find("текст элемента длиннее 8 МБ"), std::string::npos) << message;
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // On Linux ru_maxrss is in kilobytes, so the division gives megabytes. It is the highest use
    // since the process started and does not fall again, so tests that ran earlier in the same
    // process count towards the bound too.
    const long peakMb = std::max(before.ru_maxrss, after.ru_maxrss) / 1024;
    EXPECT_LT(peakMb, 768);
}

// Files of tiny nodes, each taking thirty times its bytes in the tree, are
// refused by the limit on nodes while they are read: 20 million empty
// elements (80 MB) would take 2.5 GB, refused they stay within the file and
// the limit's nodes. Comments and attributes count as well.
TEST(Document, MillionsOfTinyNodesAreRefusedWithinBoundedMemory)
{
    const auto repeated = [](const std::string& open, const std::string& node, std::size_t count, const std::string& close) {
        std::string bytes = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n" + open;
        // Reserving the whole size at once keeps the growing string from being copied into ever
        // larger buffers, which would raise the peak that this test measures.
        bytes.reserve(bytes.size() + node.size() * count + close.size());
        for (std::size_t i = 0; i < count; ++i)
            bytes += node;
        return bytes + close;
    };
    // One element with a hundred attributes, a0 to a99. 26000 of them hold only 2.6 million
    // attributes, so the limit of 5 million is passed only if an attribute counts for more than
    // one node; at two each, with the elements, it comes to about 5.2 million.
    std::string attributes = "<ZAP";
    for (int i = 0; i < 100; ++i)
        attributes += " a" + std::to_string(i) + "=''";
    attributes += "/>";
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty elements", repeated("<ZL_LIST>", "<a/>", kJustPastTheBounds ? 5'100'000 : 20'000'000, "</ZL_LIST>")},
        {"comments", repeated("<ZL_LIST>", "<!---->", 5'100'000, "</ZL_LIST>")},
        {"attributes", repeated("<ZL_LIST>", attributes, 26'000, "</ZL_LIST>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            // parse() takes the bytes directly, and the second argument is the name that its
            // errors give for the document.
            Document::parse(c.bytes, "HM1137T37_2403001.xml");
            ADD_FAILURE() << "loaded";
        } catch (const XmlError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("HM1137T37_2403001.xml отвергнут"), std::string::npos) << message;
            EXPECT_NE(message.find("больше 5 млн узлов"), std::string::npos) << message;
        }
    }
    // AddressSanitizer's red zones and quarantine double what small nodes take.
#ifdef __SANITIZE_ADDRESS__
    constexpr long boundMb = 3072;
#else
    constexpr long boundMb = 1024;
#endif
    rusage usage{};
    // Measured once after all the cases, so the peak also includes the test's own input strings,
    // which are all held in the table together.
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss / 1024, boundMb);
}

TEST(Document, AcceptsAnInternalDoctypeWithoutEntities)
{
    // A document type alone is no reason to refuse. The reference amp is built into XML, and 1046
    // is the number of the character Ж, U+0416, so neither needs a declared entity.
    const Document doc = Document::parse("<!DOCTYPE a [<!ELEMENT a (#PCDATA)>]><a>x &amp; &#1046;</a>", "dtd");
    EXPECT_EQ(doc.root().text(), "x & Ж");
}

TEST(Document, BrokenDocumentsNameTheFileAndLine)
{
    test::TempDir dir;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<a>\n<b></a>", "строка 2"},
        {"", "Ошибка в XML-файле"},
        {"<?xml version=\"1.0\" encoding=\"windows-1251\"?>", "Ошибка в XML-файле"},
        {"<a>\n</a>\n<b/>", "строка 3"},
    };
    for (const auto& [bytes, part] : cases) {
        const auto file = dir / "H_broken.xml";
        test::writeFile(file, bytes);
        try {
            Document::load(file);
            ADD_FAILURE() << "loaded: " << bytes;
        } catch (const XmlError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(file.string()), std::string::npos) << message;
            EXPECT_NE(message.find(part), std::string::npos) << message;
        }
    }
    try {
        // A file that cannot be opened gives the same kind of error as a broken one, so callers
        // need to catch only XmlError.
        Document::load(dir / "missing.xml");
        ADD_FAILURE() << "loaded a missing file";
    } catch (const XmlError& e) {
        EXPECT_NE(std::string(e.what()).find("missing.xml"), std::string::npos);
    }
}

TEST(Document, EditingElements)
{
    Document doc;
    Node z = doc.createRoot("Z_SL");
    // A document has one root, so a second is refused; the two calls below are refused for names
    // that XML does not allow, one with a blank and one empty.
    EXPECT_THROW(doc.createRoot("OTHER"), XmlError);
    EXPECT_THROW(z.appendElement("bad name"), XmlError);
    EXPECT_THROW(z.setAttribute("", "x"), XmlError);
    Node a = z.appendElement("SL");
    a.setText("a");
    Node b = z.appendElement("SL");
    b.setText("b");
    Node c = z.appendElement("SL");
    c.setText("&c;"); // a text, not an entity reference
    // The order is now c, a, b, which the joined text shows.
    c.moveBefore(a);
    EXPECT_EQ(z.text(), "&c;ab");
    // The root cannot become a sibling of its own child, as it would then lie inside itself.
    EXPECT_THROW(z.moveBefore(a), XmlError); // into itself
    b.remove();
    EXPECT_EQ(z.children("SL").size(), 2u);
    // Setting a text replaces the earlier one and does not add to it.
    a.setText("new");
    EXPECT_EQ(z.text(), "&c;new");
    a.setAttribute("TS", "1");
    // Setting the same attribute again changes its value, and the list below still has one entry.
    a.setAttribute("TS", "2");
    EXPECT_EQ(a.attributes(), (std::vector<std::pair<std::string, std::string>>{{"TS", "2"}}));
}

} // namespace
