// ADO and ODBC connection strings: translation to FreeTDS keys and masking of
// passwords for messages.

#include "platform/db/NumberText.h"
#include "platform/db/Odbc.h"
#include "platform/text/Case.h"

#include <optional>
#include <vector>

namespace quorin::db {

namespace {

struct Item {
    std::string key;   // trimmed, lower case
    std::string value; // unquoted
    std::string raw;   // the item as written
};

using text::toLowerAscii;

// Splits at ";" outside quotes ('...', "...") and ODBC braces ({...}, "}}"
// inside for a brace).
std::vector<Item> splitItems(std::string_view text)
{
    std::vector<Item> items;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        const auto eq = text.find_first_of("=;", i);
        if (eq == std::string_view::npos || text[eq] == ';') {
            const std::size_t end = eq == std::string_view::npos ? text.size() : eq;
            items.push_back({toLowerAscii(detail::trimBlanks(text.substr(start, end - start))), "",
                             std::string(text.substr(start, end - start))});
            i = end + 1;
            continue;
        }
        Item item;
        item.key = toLowerAscii(detail::trimBlanks(text.substr(start, eq - start)));
        std::size_t j = eq + 1;
        while (j < text.size() && text[j] == ' ')
            ++j;
        if (j < text.size() && (text[j] == '"' || text[j] == '\'' || text[j] == '{')) {
            const char close = text[j] == '{' ? '}' : text[j];
            std::size_t k = j + 1;
            while (k < text.size()) {
                if (text[k] == close) {
                    if (k + 1 < text.size() && text[k + 1] == close) { // doubled: one of it
                        item.value += close;
                        k += 2;
                        continue;
                    }
                    ++k;
                    break;
                }
                item.value += text[k++];
            }
            const auto semi = text.find(';', k);
            const std::size_t end = semi == std::string_view::npos ? text.size() : semi;
            item.raw = std::string(text.substr(start, end - start));
            i = end + 1;
        } else {
            const auto semi = text.find(';', j);
            const std::size_t end = semi == std::string_view::npos ? text.size() : semi;
            item.value = std::string(detail::trimBlanks(text.substr(j, end - j)));
            item.raw = std::string(text.substr(start, end - start));
            i = end + 1;
        }
        items.push_back(std::move(item));
    }
    return items;
}

std::optional<std::string> find(const std::vector<Item>& items, std::initializer_list<const char*> keys)
{
    for (const auto& item : items)
        for (const char* key : keys)
            if (item.key == key)
                return item.value;
    return std::nullopt;
}

// An ODBC value: in braces when it could be misread.
std::string odbcValue(const std::string& value)
{
    const bool plain = value.find_first_of(";{}=") == std::string::npos && detail::trimBlanks(value) == value;
    if (plain)
        return value;
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}')
            out += '}';
    }
    return out + "}";
}

} // namespace

std::string translateAdoConnectionString(std::string_view ado)
{
    const auto items = splitItems(ado);
    if (find(items, {"driver", "dsn"}))
        return std::string(ado);

    std::string out = "Driver=FreeTDS;";
    if (auto source = find(items, {"data source", "server", "address", "addr", "network address"})) {
        std::string server = *source;
        if (text::equalsIgnoringAsciiCase(server.substr(0, 4), "tcp:"))
            server.erase(0, 4);
        std::string port = "1433";
        if (const auto comma = server.find(','); comma != std::string::npos) {
            port = std::string(detail::trimBlanks(std::string_view(server).substr(comma + 1)));
            server = std::string(detail::trimBlanks(std::string_view(server).substr(0, comma)));
        } else if (server.find('\\') != std::string::npos) {
            port.clear(); // a named instance: the server's browser service tells its port
        }
        if (server == "." || text::equalsIgnoringAsciiCase(server, "(local)"))
            server = "localhost";
        out += "Server=" + odbcValue(server) + ";";
        if (!port.empty())
            out += "Port=" + odbcValue(port) + ";";
    }
    if (auto database = find(items, {"initial catalog", "database"}))
        out += "Database=" + odbcValue(*database) + ";";
    if (auto user = find(items, {"user id", "uid", "user"}))
        out += "UID=" + odbcValue(*user) + ";";
    if (auto password = find(items, {"password", "pwd"}))
        out += "PWD=" + odbcValue(*password) + ";";
    out += "TDS_Version=7.4;";
    return out;
}

std::string maskConnectionSecrets(std::string_view connectionString)
{
    std::string out;
    const auto items = splitItems(connectionString);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        if (item.key == "pwd" || item.key == "password") {
            const auto eq = item.raw.find('=');
            out += item.raw.substr(0, eq + 1) + "***";
        } else {
            out += item.raw;
        }
        if (i + 1 < items.size() || (!connectionString.empty() && connectionString.back() == ';'))
            out += ';';
    }
    return out;
}

} // namespace quorin::db
