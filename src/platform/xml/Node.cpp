/*
 * Implements Node as a light handle on a libxml2 tree: a pointer and a flag for the XML
 * declaration. When the flag is set the pointer leads to the document, not to a node, so methods
 * test the flag before they read node fields. Searches and lists walk firstChild and nextSibling
 * until an empty handle ends the loop. The editing methods change the shared tree in place, so
 * other handles to nodes that setText or remove frees must not be used afterwards.
 */
#include "platform/xml/Document.h"

#include <libxml/tree.h>

namespace quorin::xml {
namespace {

// Valid only for a handle whose declaration_ is false; otherwise the pointer is an xmlDoc and its
// fields must be read as such.
xmlNodePtr raw(void* node)
{
    return static_cast<xmlNodePtr>(node);
}

// The result points into `s` and lives no longer than it; a temporary argument lasts until the end
// of the calling expression.
const xmlChar* xml(const std::string& s)
{
    return reinterpret_cast<const xmlChar*>(s.c_str());
}

// Takes over a string that libxml2 allocated.
std::string take(xmlChar* s)
{
    if (!s)
        return {};
    std::string out(reinterpret_cast<const char*>(s));
    xmlFree(s);
    return out;
}

// Whether the element node's name, "prefix:name" with a namespace prefix, is
// `name`: compared in place, since the readers look up every field of a
// record by its name among its siblings.
bool elementNamed(const xmlNode* n, std::string_view name)
{
    if (n->type != XML_ELEMENT_NODE)
        return false;
    // A default namespace has no prefix, so its elements are compared by the plain name alone.
    if (n->ns && n->ns->prefix) {
        const std::string_view prefix(reinterpret_cast<const char*>(n->ns->prefix));
        // With prefix "ns" and `name` "ns:Item", the name is longer than 2, starts with "ns" and
        // has ':' at index 2; removing 3 characters leaves "Item". The length test comes first to
        // keep that index in range.
        if (name.size() <= prefix.size() || !name.starts_with(prefix) || name[prefix.size()] != ':')
            return false;
        name.remove_prefix(prefix.size() + 1);
    }
    // Byte by byte, so that a sibling of another name is told at its first
    // differing byte rather than after measuring its name.
    const char* own = n->name ? reinterpret_cast<const char*>(n->name) : "";
    for (const char c : name) {
        if (*own == '\0' || *own != c)
            return false;
        ++own;
    }
    // The stored name must end here too, or "Item" would match an element "Items".
    return *own == '\0';
}

// Whether the node may be the element named so: most siblings are text or
// of another first letter, and are told here without a call.
inline bool mayBeNamed(const xmlNode* n, std::string_view name)
{
    if (n->type != XML_ELEMENT_NODE)
        return false;
    if (n->ns && n->ns->prefix)
        return true; // elementNamed compares it whole
    const char* own = n->name ? reinterpret_cast<const char*>(n->name) : "";
    // front() needs a non-empty name, hence the separate case. A true result is only a hint;
    // elementNamed decides.
    return name.empty() ? *own == '\0' : *own == name.front();
}

std::string checkedName(std::string_view name)
{
    std::string s(name);
    // xmlValidateName returns 0 for a valid name, and its second argument 0 refuses blanks around
    // it. A colon is allowed.
    if (s.empty() || xmlValidateName(xml(s), 0) != 0)
        throw XmlError("Недопустимое имя XML-элемента или атрибута \"" + s + "\"");
    return s;
}

} // namespace

NodeKind Node::kind() const
{
    // Methods that begin with kind() therefore throw on an empty handle, while firstChild,
    // nextSibling and parent return another empty handle.
    if (!node_)
        throw XmlError("Обращение к отсутствующему XML-узлу");
    if (declaration_)
        return NodeKind::Declaration;
    switch (raw(node_)->type) {
    case XML_ELEMENT_NODE:
        return NodeKind::Element;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
        return NodeKind::Text;
    case XML_COMMENT_NODE:
        return NodeKind::Comment;
    case XML_PI_NODE:
        return NodeKind::ProcessingInstruction;
    default:
        return NodeKind::Other;
    }
}

std::string Node::name() const
{
    switch (kind()) {
    case NodeKind::Declaration:
        return "xml";
    case NodeKind::Text:
        return "#text";
    case NodeKind::Comment:
        return "#comment";
    default:
        break;
    }
    const xmlNodePtr n = raw(node_);
    std::string name = n->name ? reinterpret_cast<const char*>(n->name) : "";
    if (n->type == XML_ELEMENT_NODE && n->ns && n->ns->prefix)
        name = reinterpret_cast<const char*>(n->ns->prefix) + (":" + name);
    return name;
}

std::string Node::text() const
{
    // The encoding is fixed to the one saveXmlIndented writes, whatever the document was read in.
    // A document without a version gives version="1.0".
    if (kind() == NodeKind::Declaration) {
        const auto* doc = static_cast<xmlDocPtr>(node_);
        const std::string version = doc->version ? reinterpret_cast<const char*>(doc->version) : "1.0";
        return "version=\"" + version + "\" encoding=\"windows-1251\"";
    }
    // For an element this gathers the text of all descendants: "<a>x<b>y</b></a>" gives "xy".
    return take(xmlNodeGetContent(raw(node_)));
}

bool Node::hasChildNodes() const
{
    return kind() != NodeKind::Declaration && raw(node_)->children != nullptr;
}

std::vector<Node> Node::childNodes() const
{
    std::vector<Node> out;
    for (Node c = firstChild(); c; c = c.nextSibling())
        out.push_back(c);
    return out;
}

std::vector<Node> Node::elements() const
{
    std::vector<Node> out;
    for (Node c = firstChild(); c; c = c.nextSibling())
        if (c.kind() == NodeKind::Element)
            out.push_back(c);
    return out;
}

std::vector<Node> Node::children(std::string_view name) const
{
    std::vector<Node> out;
    for (Node c = firstChild(); c; c = c.nextSibling())
        if (mayBeNamed(raw(c.node_), name) && elementNamed(raw(c.node_), name))
            out.push_back(c);
    return out;
}

Node Node::child(std::string_view name) const
{
    for (Node c = firstChild(); c; c = c.nextSibling())
        if (mayBeNamed(raw(c.node_), name) && elementNamed(raw(c.node_), name))
            return c;
    return {};
}

bool Node::isElement(std::string_view name) const
{
    // Unlike kind(), this answers false for an empty handle instead of throwing.
    return node_ && !declaration_ && elementNamed(raw(node_), name);
}

Node Node::firstChild() const
{
    if (declaration_ || !node_)
        return {};
    return Node(raw(node_)->children, false);
}

Node Node::nextSibling() const
{
    if (declaration_ || !node_)
        return {};
    return Node(raw(node_)->next, false);
}

Node Node::parent() const
{
    if (declaration_ || !node_)
        return {};
    const xmlNodePtr p = raw(node_)->parent;
    // libxml2 makes the document the parent of the top element; it is reported as no parent, which
    // ends an upward walk there.
    if (!p || p->type == XML_DOCUMENT_NODE || p->type == XML_HTML_DOCUMENT_NODE)
        return {};
    return Node(p, false);
}

std::optional<std::string> Node::attribute(std::string_view name) const
{
    if (kind() != NodeKind::Element)
        return std::nullopt;
    const std::string key(name);
    // Compares the name without its namespace prefix: "xlink:href" is found as "href", though
    // attributes() lists it with the prefix. An attribute with an empty value gives an empty
    // string, not nullopt.
    for (xmlAttrPtr a = raw(node_)->properties; a; a = a->next)
        if (key == reinterpret_cast<const char*>(a->name))
            return take(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a)));
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> Node::attributes() const
{
    std::vector<std::pair<std::string, std::string>> out;
    if (kind() != NodeKind::Element)
        return out;
    for (xmlAttrPtr a = raw(node_)->properties; a; a = a->next) {
        std::string name = reinterpret_cast<const char*>(a->name);
        if (a->ns && a->ns->prefix)
            name = reinterpret_cast<const char*>(a->ns->prefix) + (":" + name);
        out.emplace_back(std::move(name), take(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a))));
    }
    return out;
}

Node Node::appendElement(std::string_view name)
{
    if (kind() != NodeKind::Element)
        throw XmlError("Добавить элемент можно только в элемент");
    const xmlNodePtr n = raw(node_);
    // No namespace is attached, so a name such as "a:b" is stored whole, and elementNamed then
    // compares it whole.
    const xmlNodePtr element = xmlNewDocNode(n->doc, nullptr, xml(checkedName(name)), nullptr);
    if (!element || !xmlAddChild(n, element))
        throw XmlError("Не удалось добавить XML-элемент " + std::string(name));
    return Node(element, false);
}

void Node::setText(std::string_view text)
{
    if (kind() != NodeKind::Element)
        throw XmlError("Текст можно задать только элементу");
    const xmlNodePtr n = raw(node_);
    // Removes all children, elements included. Each is unlinked before it is freed, since
    // xmlFreeNode does not detach it and n->children would point at freed memory.
    while (n->children) {
        const xmlNodePtr c = n->children;
        xmlUnlinkNode(c);
        xmlFreeNode(c);
    }
    // Without a text node the element is written as "<name/>".
    if (text.empty())
        return;
    // A text node takes the characters as they are: no entity is parsed in them.
    const xmlNodePtr t = xmlNewDocTextLen(n->doc, reinterpret_cast<const xmlChar*>(text.data()),
                                          static_cast<int>(text.size()));
    if (!t || !xmlAddChild(n, t))
        throw XmlError("Не удалось задать текст XML-элемента " + name());
}

void Node::setAttribute(std::string_view name, std::string_view value)
{
    if (kind() != NodeKind::Element)
        throw XmlError("Атрибут можно задать только элементу");
    // Replaces the value of an existing attribute. The value is copied into a string first because
    // a string_view need not end in a zero byte, which libxml2 expects.
    if (!xmlSetProp(raw(node_), xml(checkedName(name)), xml(std::string(value))))
        throw XmlError("Не удалось задать атрибут " + std::string(name));
}

void Node::moveBefore(Node sibling)
{
    // All checks come before the first change, so a refused move leaves the tree as it was.
    if (kind() != NodeKind::Element || !sibling || sibling.declaration_ || sibling == *this)
        throw XmlError("Переставить можно только элемент перед другим узлом");
    const xmlNodePtr n = raw(node_);
    const xmlNodePtr s = raw(sibling.node_);
    if (s->doc != n->doc)
        throw XmlError("Узлы принадлежат разным документам");
    // Climbs from the sibling to the root. Moving a before c in a/b/c meets c, b, then a and is
    // refused, since a would become its own descendant.
    for (xmlNodePtr p = s; p; p = p->parent)
        if (p == n)
            throw XmlError("Элемент нельзя поставить внутрь самого себя");
    xmlUnlinkNode(n);
    xmlAddPrevSibling(s, n);
}

void Node::remove()
{
    if (declaration_ || !node_)
        throw XmlError("Этот узел нельзя удалить");
    xmlUnlinkNode(raw(node_));
    // Frees the whole subtree, so handles to its descendants end with it.
    xmlFreeNode(raw(node_));
    // Later use of this handle is then caught as a missing node; copies of it still hold the old
    // pointer.
    node_ = nullptr;
}

} // namespace quorin::xml
