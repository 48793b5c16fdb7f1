#include "platform/xml/Document.h"

#include "platform/os/Files.h"
#include "platform/text/Case.h"
#include "platform/text/Codepage.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <cctype>
#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

namespace quorin::xml {
namespace {

void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// What the running parse met; one parse per thread at a time.
struct ParseState {
    std::string refusal;    // why the document was refused
    std::string firstError; // the first fault: later ones are its echoes
    std::size_t textRun = 0; // bytes of text since the last tag
    bool inText = false;     // the parser is adding to a text node
    std::size_t nodes = 0;   // of the tree so far
};
thread_local ParseState* current = nullptr;

void refuse(void* ctx, const std::string& reason)
{
    if (current && current->refusal.empty())
        current->refusal = reason;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

std::string describeError(const xmlError* error)
{
    if (!error || !error->message)
        return "документ не прочитан";
    std::string message = error->message;
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return error->line > 0 ? "строка " + std::to_string(error->line) + ": " + message : message;
}

void onError(void*, xmlErrorPtr error)
{
    if (current && current->firstError.empty() && error && error->level >= XML_ERR_ERROR)
        current->firstError = describeError(error);
}

// Entities are how a document reaches outside itself (or multiplies itself
// into gigabytes); the registries never declare any.
void onEntityDecl(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*)
{
    refuse(ctx, "в документе объявлены сущности (ENTITY)");
}

void onUnparsedEntityDecl(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*, const xmlChar*)
{
    refuse(ctx, "в документе объявлены сущности (ENTITY)");
}

void onInternalSubset(void* ctx, const xmlChar* name, const xmlChar* externalId, const xmlChar* systemId)
{
    if (externalId || systemId) {
        refuse(ctx, "документ ссылается на внешнее описание (DOCTYPE с SYSTEM или PUBLIC)");
        return;
    }
    xmlSAX2InternalSubset(ctx, name, externalId, systemId);
}

void onExternalSubset(void* ctx, const xmlChar*, const xmlChar* externalId, const xmlChar* systemId)
{
    if (externalId || systemId)
        refuse(ctx, "документ ссылается на внешнее описание (DOCTYPE с SYSTEM или PUBLIC)");
}

xmlParserInputPtr onResolveEntity(void* ctx, const xmlChar*, const xmlChar*)
{
    refuse(ctx, "документ ссылается на внешний файл");
    return nullptr;
}

// A node of the tree takes about 130 bytes (an attribute two nodes: itself and
// its value), whatever the few bytes of the file that made it ("<a/>", a
// comment): a file within the package's limit could take gigabytes. A
// registry file takes about 170 nodes a case, so the limit leaves room for some
// 29,000 cases in one file; past it the document is refused while it is read,
// which keeps one file's tree within about 650 MB.
constexpr std::size_t maxNodes = 5'000'000;

// Counts nodes as the parser makes them; false (and the parse stopped) past the limit.
bool countNodes(void* ctx, std::size_t count)
{
    if (!current)
        return true;
    current->nodes += count;
    if (current->nodes <= maxNodes)
        return true;
    refuse(ctx, "в документе больше " + std::to_string(maxNodes / 1'000'000) +
                    " млн узлов (элементов, атрибутов, текстов)");
    return false;
}

// A node that is not text ends the text node before it.
bool countNode(void* ctx)
{
    if (current)
        current->inText = false;
    return countNodes(ctx, 1);
}

void onComment(void* ctx, const xmlChar* value)
{
    if (countNode(ctx))
        xmlSAX2Comment(ctx, value);
}

void onProcessingInstruction(void* ctx, const xmlChar* target, const xmlChar* data)
{
    if (countNode(ctx))
        xmlSAX2ProcessingInstruction(ctx, target, data);
}

void onElementDecl(void* ctx, const xmlChar* name, int type, xmlElementContentPtr content)
{
    if (countNode(ctx))
        xmlSAX2ElementDecl(ctx, name, type, content);
}

void onAttributeDecl(void* ctx, const xmlChar* element, const xmlChar* name, int type, int def,
                     const xmlChar* defaultValue, xmlEnumerationPtr tree)
{
    if (countNode(ctx))
        xmlSAX2AttributeDecl(ctx, element, name, type, def, defaultValue, tree);
    else
        xmlFreeEnumeration(tree); // the parser leaves the list to the handler
}

void onNotationDecl(void* ctx, const xmlChar* name, const xmlChar* publicId, const xmlChar* systemId)
{
    if (countNode(ctx))
        xmlSAX2NotationDecl(ctx, name, publicId, systemId);
}

// The registries' texts are short. A text of megabytes is a file made to
// exhaust the reader (this libxml2 lets one text node grow without end, and
// slowly), so it is refused at the first piece past the limit.
constexpr std::size_t maxTextRun = 8u * 1024 * 1024;

void onCharacters(void* ctx, const xmlChar* text, int length)
{
    if (current) {
        if (!current->inText && !countNodes(ctx, 1))
            return;
        current->inText = true;
        current->textRun += static_cast<std::size_t>(length);
        if (current->textRun > maxTextRun) {
            refuse(ctx, "текст элемента длиннее " + std::to_string(maxTextRun / (1024 * 1024)) + " МБ");
            return;
        }
    }
    xmlSAX2Characters(ctx, text, length);
}

void onStartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                    int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaultedCount,
                    const xmlChar** attributes)
{
    if (current)
        current->textRun = 0;
    if (!countNode(ctx) || !countNodes(ctx, 2 * static_cast<std::size_t>(attributeCount) +
                                                static_cast<std::size_t>(namespaceCount)))
        return;
    xmlSAX2StartElementNs(ctx, localname, prefix, uri, namespaceCount, namespaces, attributeCount, defaultedCount,
                          attributes);
}

void onEndElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri)
{
    if (current) {
        current->textRun = 0;
        current->inText = false;
    }
    xmlSAX2EndElementNs(ctx, localname, prefix, uri);
}

// The encoding named by the XML declaration at the start of the bytes, lower
// case; empty when there is no declaration or it names none.
std::string declaredEncoding(std::string_view bytes)
{
    if (bytes.size() < 6 || bytes.substr(0, 5) != "<?xml" || !std::isspace(static_cast<unsigned char>(bytes[5])))
        return {};
    const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
    std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return {};
    at = declaration.find_first_of("\"'", at);
    if (at == std::string_view::npos)
        return {};
    const std::size_t end = declaration.find(declaration[at], at + 1);
    if (end == std::string_view::npos)
        return {};
    return text::toLowerAscii(declaration.substr(at + 1, end - at - 1));
}

bool isCp1251(const std::string& encoding)
{
    return encoding == "windows-1251" || encoding == "cp1251";
}

// Routes the errors libxml2 raises outside a parser context (encoding and I/O
// faults) into the parse's state instead of stderr, for the parse's length.
class GlobalErrorsCaught {
public:
    GlobalErrorsCaught() { xmlSetStructuredErrorFunc(nullptr, onError); }
    ~GlobalErrorsCaught() { xmlSetStructuredErrorFunc(nullptr, nullptr); }
    GlobalErrorsCaught(const GlobalErrorsCaught&) = delete;
    GlobalErrorsCaught& operator=(const GlobalErrorsCaught&) = delete;
};

struct MemoryReader {
    std::string_view rest;
    static int read(void* context, char* buffer, int length)
    {
        auto& reader = *static_cast<MemoryReader*>(context);
        const std::size_t n = std::min(reader.rest.size(), static_cast<std::size_t>(length));
        std::memcpy(buffer, reader.rest.data(), n);
        reader.rest.remove_prefix(n);
        return static_cast<int>(n);
    }
};

struct ContextFree {
    void operator()(xmlParserCtxtPtr ctxt) const { xmlFreeParserCtxt(ctxt); }
};

} // namespace

struct Document::Owner {
    explicit Owner(xmlDocPtr d) : doc(d) {}
    ~Owner() { xmlFreeDoc(doc); }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    xmlDocPtr doc;
};

Document::Document()
{
    initLibrary();
    xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    if (!doc)
        throw XmlError("Не удалось создать XML-документ");
    owner_ = std::make_unique<Owner>(doc);
}

Document::Document(std::unique_ptr<Owner> owner) : owner_(std::move(owner)) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Document Document::load(const std::filesystem::path& file)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        throw XmlError("Не найден XML-файл " + file.string());
    const auto bytes = os::readWholeFile(file);
    if (!bytes)
        throw XmlError("Не удалось прочитать XML-файл " + file.string());
    return parse(*bytes, file.string());
}

Document Document::parse(std::string_view bytes, const std::string& sourceName)
{
    initLibrary();
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
        throw XmlError("XML-файл " + sourceName + " слишком велик");
    std::unique_ptr<xmlParserCtxt, ContextFree> ctxt(xmlNewParserCtxt());
    if (!ctxt)
        throw XmlError("Не удалось начать чтение XML-файла " + sourceName);
    xmlSAXHandler* sax = ctxt->sax;
    sax->entityDecl = onEntityDecl;
    sax->unparsedEntityDecl = onUnparsedEntityDecl;
    sax->internalSubset = onInternalSubset;
    sax->externalSubset = onExternalSubset;
    sax->resolveEntity = onResolveEntity;
    sax->serror = onError;
    sax->characters = onCharacters;
    sax->startElementNs = onStartElement;
    sax->endElementNs = onEndElement;
    sax->comment = onComment;
    sax->processingInstruction = onProcessingInstruction;
    sax->elementDecl = onElementDecl;
    sax->attributeDecl = onAttributeDecl;
    sax->notationDecl = onNotationDecl;

    // No DTD loading, no entity substitution, no network; blanks between
    // elements are layout, not content.
    int options = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOCDATA | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    // Windows-1251 is decoded here, as every other text of the program is, so
    // that its one undefined byte reads as the replacement character.
    std::string decoded;
    if (isCp1251(declaredEncoding(bytes))) {
        decoded = text::fromCp1251(bytes);
        bytes = decoded;
        options |= XML_PARSE_IGNORE_ENC;
        if (bytes.size() > static_cast<std::size_t>(INT_MAX))
            throw XmlError("XML-файл " + sourceName + " слишком велик");
    }

    ParseState state;
    xmlDocPtr doc = nullptr;
    {
        current = &state;
        const GlobalErrorsCaught caught;
        // Read through a callback, not as one block of memory: libxml2 copies
        // a block whole and moves what is left of it at every step, which
        // makes a large file slow out of all proportion.
        MemoryReader reader{bytes};
        doc = xmlCtxtReadIO(ctxt.get(), MemoryReader::read, nullptr, &reader, sourceName.c_str(), nullptr, options);
        current = nullptr;
    }
    auto owner = doc ? std::make_unique<Owner>(doc) : nullptr;

    if (!state.refusal.empty())
        throw XmlError("XML-файл " + sourceName + " отвергнут: " + state.refusal);
    if (!owner || !ctxt->wellFormed) {
        const std::string fault =
            state.firstError.empty() ? describeError(xmlCtxtGetLastError(ctxt.get())) : state.firstError;
        throw XmlError("Ошибка в XML-файле " + sourceName + ", " + fault);
    }
    if (!xmlDocGetRootElement(doc))
        throw XmlError("Ошибка в XML-файле " + sourceName + ": нет корневого элемента");
    return Document(std::move(owner));
}

Node Document::root() const
{
    return Node(xmlDocGetRootElement(owner_->doc), false);
}

Node Document::createRoot(std::string_view name)
{
    if (xmlDocGetRootElement(owner_->doc))
        throw XmlError("У XML-документа уже есть корневой элемент");
    const std::string s(name);
    if (s.empty() || xmlValidateName(reinterpret_cast<const xmlChar*>(s.c_str()), 0) != 0)
        throw XmlError("Недопустимое имя XML-элемента \"" + s + "\"");
    const xmlNodePtr element = xmlNewDocNode(owner_->doc, nullptr, reinterpret_cast<const xmlChar*>(s.c_str()), nullptr);
    if (!element)
        throw XmlError("Не удалось создать XML-элемент " + s);
    xmlDocSetRootElement(owner_->doc, element);
    return Node(element, false);
}

std::vector<Node> Document::childNodes() const
{
    std::vector<Node> out{Node(owner_->doc, true)};
    for (xmlNodePtr c = owner_->doc->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE || c->type == XML_COMMENT_NODE || c->type == XML_PI_NODE)
            out.push_back(Node(c, false));
    return out;
}

} // namespace quorin::xml
