#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A small document model for the XML registries. Texts are UTF-8 inside the
// program; the files are Windows-1251.
namespace quorin::xml {

// A document that cannot be read (the message names the file and the line),
// or a change the model cannot make.
class XmlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class NodeKind {
    Element,
    Text, // CDATA sections are read as text
    Comment,
    ProcessingInstruction,
    Declaration, // the XML declaration that heads a document's child nodes
    Other,
};

// A node of a Document; a light handle, valid while the document lives and the
// node stays in it. A default-constructed node is null (no node).
class Node {
public:
    Node() = default;
    explicit operator bool() const { return node_ != nullptr; }
    bool operator==(const Node&) const = default;

    NodeKind kind() const;
    // The element's name ("prefix:name" with a namespace prefix); "#text",
    // "#comment"; a processing instruction's target; "xml" for the declaration.
    std::string name() const;
    // The text of the node and all its descendants joined; a comment's or a
    // processing instruction's content; the declaration's pseudo-attributes.
    std::string text() const;

    bool hasChildNodes() const;
    std::vector<Node> childNodes() const;     // of every kind, in document order
    std::vector<Node> elements() const;       // the child elements
    std::vector<Node> children(std::string_view name) const; // the child elements of that name
    Node child(std::string_view name) const;  // the first of them, or null
    bool isElement(std::string_view name) const; // an element of that name (false for a null node)
    Node firstChild() const;
    Node nextSibling() const;
    Node parent() const; // null for the root element

    std::optional<std::string> attribute(std::string_view name) const;
    std::vector<std::pair<std::string, std::string>> attributes() const; // in document order

    // Elements only; a name that is no XML name throws XmlError.
    Node appendElement(std::string_view name);
    void setText(std::string_view text); // replaces the children by the text
    void setAttribute(std::string_view name, std::string_view value);
    // Moves this node to just before `sibling` (a node of the same document).
    void moveBefore(Node sibling);
    // Takes the node out of the document and frees it; the handle must not be used afterwards.
    void remove();

private:
    friend class Document;
    Node(void* node, bool declaration) : node_(node), declaration_(declaration) {}
    void* node_ = nullptr;
    bool declaration_ = false; // node_ is then the document
};

class Document {
public:
    // A new document with the declaration version "1.0", encoding "windows-1251", and no root yet.
    Document();
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    ~Document();

    // Reads a document in the encoding its declaration names (UTF-8 without
    // one); Windows-1251 is decoded like the program's other texts, its one
    // undefined byte reading as U+FFFD. Network access, DTD loading and entity
    // expansion are off, and a document that declares entities or names an
    // external DTD is refused before anything outside it is read. Throws
    // XmlError naming the file (or `sourceName`) and, where the parser knows
    // it, the line of the fault; the parser's complaints go into that error,
    // not to stderr.
    static Document load(const std::filesystem::path& file);
    static Document parse(std::string_view bytes, const std::string& sourceName);

    Node root() const; // null when the document has none
    // Throws XmlError when there is a root already.
    Node createRoot(std::string_view name);

    // The declaration first, then the top-level comments and processing
    // instructions and the root element, in document order. The declaration
    // always names windows-1251, the encoding the program writes.
    std::vector<Node> childNodes() const;

private:
    struct Owner;
    explicit Document(std::unique_ptr<Owner> owner);
    std::unique_ptr<Owner> owner_;
};

} // namespace quorin::xml
