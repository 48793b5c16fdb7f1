/*
 * Lists the cases a package holds by reading its files directly, and compares that list with what
 * was loaded. The packages are first found by the exchange masks; their unpacked XML files, or the
 * folder's DBF tables, are then turned into HeldCase entries. The comparison strikes out the
 * loaded history numbers one for one and looks for each case left over in the lines of the act. An
 * entry's file names matter for that last step, because a line of the act may speak of a whole
 * file instead of a case.
 */
#include "HeldCases.h"

#include "common/TextUtils.h"
#include "exchange/ExchangeSetUp.h"
#include "exchange/PackageNames.h"
#include "platform/dbf/Record.h"
#include "platform/dbf/Table.h"
#include "platform/text/Case.h"
#include "platform/ui/ScriptedUi.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

namespace fs = std::filesystem;

namespace quorin::bench {

namespace {

// Takes the first direct child element of that name. A null parent gives null, so calls can be
// nested along a path without a check at each level.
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
    // libxml2 returns an allocated copy that the caller must release with xmlFree. A missing
    // element and an empty one both end up as an empty string.
    std::unique_ptr<xmlChar, decltype(xmlFree)> text(xmlNodeGetContent(node), xmlFree);
    return text ? common::trimText(reinterpret_cast<const char*>(text.get())) : std::string();
}

bool named(const xmlNode* node, const char* name)
{
    return node && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// The words of a line as its numbers and codes are written: letters and
// digits of ASCII, "_" and "-".
std::vector<std::string> wordsOf(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    // Bytes outside the set only separate words, so "N_ZAP: 12;" gives "N_ZAP" and "12". The cast
    // is needed because isalnum is undefined for negative char values, which non-ASCII text can
    // produce.
    for (const char c : line) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') {
            word += c;
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

// A line of the act as the look-ups read it.
struct ActLine {
    std::string upper;     // to find file names whatever their case
    std::string firstCell; // of a table line, trimmed
    std::vector<std::string> words;
    bool namesRecord = false; // "N_ZAP"
    bool namesPerson = false; // the ID_PAC of a held case

    bool has(const std::string& word) const { return std::find(words.begin(), words.end(), word) != words.end(); }
    // The number must be the word right after "N_ZAP" and equal as a whole: record 1 is not found
    // in "N_ZAP 12".
    bool hasRecord(const std::string& nZap) const
    {
        for (std::size_t i = 0; i + 1 < words.size(); ++i)
            if (words[i] == "N_ZAP" && words[i + 1] == nZap)
                return true;
        return false;
    }
    bool mentions(const std::vector<std::string>& files) const
    {
        // Searched in the whole line and not among its words, since wordsOf splits a file name at
        // its dot. An empty name is skipped because it would be found in every line.
        return std::any_of(files.begin(), files.end(), [this](const std::string& file) {
            return !file.empty() && upper.find(text::upperCase(file)) != std::string::npos;
        });
    }
};

std::vector<ActLine> actLines(const std::vector<std::string>& act, const HeldCases& held)
{
    std::set<std::string> persons;
    for (const auto& c : held.cases)
        if (!c.idPac.empty())
            persons.insert(c.idPac);
    std::vector<ActLine> lines;
    for (const auto& text : act) {
        ActLine line;
        line.upper = text::upperCase(text);
        // In "| 451 | x" the second bar is at position 6, so the five characters " 451 " are cut
        // out and trimmed to "451". Without a second bar the rest of the line is the cell.
        if (text.starts_with('|'))
            line.firstCell = common::trimText(text.substr(1, text.find('|', 1) - 1));
        line.words = wordsOf(text);
        line.namesRecord = line.has("N_ZAP");
        line.namesPerson = std::any_of(line.words.begin(), line.words.end(),
                                       [&](const std::string& w) { return persons.count(w) != 0; });
        lines.push_back(std::move(line));
    }
    return lines;
}

bool namedBy(const HeldCase& c, const ActLine& line)
{
    if (!c.history.empty() && line.firstCell == c.history)
        return true;
    // A record number alone is not enough: two case files may both have a record 5, so the line
    // must also name one of the case's files.
    if (!c.nZap.empty() && line.hasRecord(c.nZap) && line.mentions(c.files))
        return true;
    if (!c.idPac.empty() && line.has(c.idPac))
        return true;
    // A message about a whole file covers each case in it. A line that names a record or a held
    // person is about that case only, and must not excuse the others of the same file.
    return !line.namesRecord && !line.namesPerson && line.mentions(c.files);
}

} // namespace

std::vector<fs::path> receivedPackages(const fs::path& folder, const common::RunRequest& request)
{
    const auto masks =
        exchange::packageMasks(request.role, request.mode, request.payKind, request.month, request.yearText);
    // Without masks for the request, or without a hospital, there is nothing to look for and the
    // list is empty.
    if (!masks || !request.hospital)
        return {};
    const std::string mcod(common::trimText((*request.hospital)["MCOD"].textOr("")));
    const std::string name(common::trimText((*request.hospital)["NAME"].textOr("")));
    ui::ScriptedUi quiet; // the packages of other hospitals are skipped with a log line
    std::vector<fs::path> packages;
    for (const auto& [mask, repeat] : {std::pair{masks->plain, false}, std::pair{masks->repeat, true}})
        for (const auto& file : exchange::findLpuFiles(folder, mask, repeat, mcod, name, quiet))
            packages.push_back(folder / file);
    return packages;
}

HeldCases heldInXml(const std::vector<fs::path>& xmlFiles)
{
    HeldCases held;
    std::map<std::string, std::string> persFiles; // by the name of its case file, upper-case
    // Grows in step with held.cases, one entry per case, so that the loop at the end can pair them
    // by index.
    std::vector<std::string> caseFileOf;          // of each held case
    for (const auto& file : xmlFiles) {
        std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
            xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
            &xmlFreeDoc);
        if (!doc)
            throw std::runtime_error("libxml2 could not parse " + file.string());
        const xmlNode* root = xmlDocGetRootElement(doc.get());
        if (named(root, "PERS_LIST")) {
            // FILENAME1 is compared with the stem of a case file, without regard to case: "hm1"
            // belongs to HM1.XML.
            persFiles[text::upperCase(textOf(child(child(root, "ZGLV"), "FILENAME1")))] = file.filename().string();
            continue;
        }
        if (!named(root, "ZL_LIST"))
            continue;
        const std::string package = file.parent_path().filename().string();
        for (const xmlNode* n = root->children; n; n = n->next) {
            if (n->type != XML_ELEMENT_NODE || !named(n, "ZAP"))
                continue;
            held.cases.push_back({textOf(child(child(child(n, "Z_SL"), "SL"), "NHISTORY")), textOf(child(n, "N_ZAP")),
                                  textOf(child(child(n, "PACIENT"), "ID_PAC")), {package, file.filename().string()}});
            caseFileOf.push_back(text::upperCase(file.stem().string()));
        }
    }
    // Done after all files are read, because a personal-data file may come before or after its
    // case file in the list.
    for (std::size_t i = 0; i < held.cases.size(); ++i)
        if (const auto it = persFiles.find(caseFileOf[i]); it != persFiles.end())
            held.cases[i].files.push_back(it->second);
    return held;
}

HeldCases heldInDbf(const fs::path& folder, common::StacType type, bool outOfTerritoryToo)
{
    HeldCases held;
    // A row does not tell which table a message will be about, so each case gets the names of all
    // DBF files in the folder.
    std::vector<std::string> tables;
    for (const auto& entry : fs::directory_iterator(folder))
        if (text::upperCase(entry.path().extension().string()) == ".DBF")
            tables.push_back(entry.path().filename().string());
    const auto table = dbf::Table::openInFolder(folder, "stacion.dbf");
    for (std::size_t i = 0; i < table.recordCount(); ++i) {
        const auto record = table.record(i);
        if (record.deleted())
            continue;
        // The region is tested first, so an out-of-territory row of another hospital type counts
        // only in `inog`. With outOfTerritoryToo the region is not looked at and `inog` stays 0.
        if (!outOfTerritoryToo && common::trimText(record.text("POL_OBL")) != common::homeRegionCode)
            ++held.inog;
        else if (record.integer("TIP_STAC") != static_cast<int>(type))
            ++held.otherType;
        else
            held.cases.push_back({common::trimText(record.text("NOMIB")), {}, {}, tables});
    }
    return held;
}

NotLoaded compareWithLoaded(const HeldCases& held, const std::vector<std::string>& loaded,
                            const std::vector<std::string>& act)
{
    NotLoaded out;
    // A multiset, since a history number can occur more than once: held twice and loaded once
    // leaves one case missing, the later one in the package. Erasing by iterator removes just one
    // copy.
    std::multiset<std::string> written(loaded.begin(), loaded.end());
    std::vector<const HeldCase*> missing;
    for (const auto& c : held.cases) {
        if (const auto it = written.find(c.history); it != written.end())
            written.erase(it);
        else
            missing.push_back(&c);
    }
    out.notHeld = written.size();
    if (missing.empty())
        return out;
    // Takes all held cases and not just the missing ones, so that a line about a loaded person is
    // recognised as such and not taken for a message about the whole file.
    const std::vector<ActLine> lines = actLines(act, held);
    for (const HeldCase* c : missing) {
        const bool isNamed = std::any_of(lines.begin(), lines.end(), [c](const ActLine& l) { return namedBy(*c, l); });
        (isNamed ? out.named : out.unnamed).push_back(c->history);
    }
    return out;
}

} // namespace quorin::bench
