#include "HeldCases.h"

#include "common/TextUtils.h"
#include "platform/dbf/Record.h"
#include "platform/dbf/Table.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace quorin::bench {

namespace {

const xmlNode* child(const xmlNode* parent, const char* name)
{
    for (const xmlNode* n = parent ? parent->children : nullptr; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0)
            return n;
    return nullptr;
}

std::string textOf(const xmlNode* node)
{
    if (!node)
        return {};
    std::unique_ptr<xmlChar, decltype(xmlFree)> text(xmlNodeGetContent(node), xmlFree);
    return text ? common::trimText(reinterpret_cast<const char*>(text.get())) : std::string();
}

} // namespace

HeldCases heldInXml(const std::vector<std::filesystem::path>& xmlFiles)
{
    HeldCases held;
    for (const auto& file : xmlFiles) {
        std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
            xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
            &xmlFreeDoc);
        if (!doc)
            throw std::runtime_error("libxml2 could not parse " + file.string());
        const xmlNode* root = xmlDocGetRootElement(doc.get());
        if (!root || std::strcmp(reinterpret_cast<const char*>(root->name), "ZL_LIST") != 0)
            continue;
        for (const xmlNode* n = root->children; n; n = n->next)
            if (n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), "ZAP") == 0)
                held.histories.push_back(textOf(child(child(child(n, "Z_SL"), "SL"), "NHISTORY")));
    }
    return held;
}

HeldCases heldInDbf(const std::filesystem::path& folder, common::StacType type)
{
    HeldCases held;
    const auto table = dbf::Table::openInFolder(folder, "stacion.dbf");
    for (std::size_t i = 0; i < table.recordCount(); ++i) {
        const auto record = table.record(i);
        if (record.deleted())
            continue;
        if (common::trimText(record.text("POL_OBL")) != common::homeRegionCode)
            ++held.inog;
        else if (record.integer("TIP_STAC") != static_cast<int>(type))
            ++held.otherType;
        else
            held.histories.push_back(common::trimText(record.text("NOMIB")));
    }
    return held;
}

} // namespace quorin::bench
