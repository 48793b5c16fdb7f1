// ADO and ODBC connection strings: translation to FreeTDS keys and masking of
// passwords for messages.

#include "platform/db/NumberText.h"
#include "platform/db/Odbc.h"
#include "platform/text/Case.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace quorin::db {

namespace {

// How the values of a string may be quoted. The ADO form (and psqlODBC) take
// '...', "..." and ODBC braces with "}}" for a brace; the FreeTDS driver of
// Debian 12 takes braces only, ends a braced value at the first "};" and undoes
// nothing inside; plain splitting knows no quotes at all.
enum class Quoting { Ado, FreeTds, Plain };

struct Item {
    std::string name;  // the key as written, trimmed
    std::string key;   // trimmed, lower case
    std::string value; // unquoted
    std::size_t valueBegin = 0, valueEnd = 0; // of the value as written, after the "="
};

using text::toLowerAscii;

// The end of a value that starts at `j` with an opening quote, or braces.
std::size_t quotedValue(std::string_view text, std::size_t j, Quoting quoting, std::string& value)
{
    const char close = text[j] == '{' ? '}' : text[j];
    std::size_t k = j + 1;
    while (k < text.size()) {
        if (text[k] != close) {
            value += text[k++];
            continue;
        }
        if (quoting == Quoting::FreeTds) {
            if (k + 1 < text.size() && text[k + 1] == ';')
                return k + 1;
            value += text[k++];
            continue;
        }
        if (k + 1 < text.size() && text[k + 1] == close) { // doubled: one of it
            value += close;
            k += 2;
            continue;
        }
        return k + 1;
    }
    return k;
}

// Splits at ";" outside what the quoting takes for quotes.
std::vector<Item> splitItems(std::string_view text, Quoting quoting = Quoting::Ado)
{
    std::vector<Item> items;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        const auto eq = text.find_first_of("=;", i);
        if (eq == std::string_view::npos || text[eq] == ';') {
            const std::size_t end = eq == std::string_view::npos ? text.size() : eq;
            const std::string_view name = detail::trimBlanks(text.substr(start, end - start));
            items.push_back({std::string(name), toLowerAscii(name), "", end, end});
            i = end + 1;
            continue;
        }
        Item item;
        item.name = std::string(detail::trimBlanks(text.substr(start, eq - start)));
        item.key = toLowerAscii(item.name);
        item.valueBegin = eq + 1;
        std::size_t j = eq + 1;
        if (quoting == Quoting::Ado)
            while (j < text.size() && text[j] == ' ')
                ++j;
        const bool braced = j < text.size() && text[j] == '{' && quoting != Quoting::Plain;
        const bool quoted = j < text.size() && quoting == Quoting::Ado && (text[j] == '"' || text[j] == '\'');
        std::size_t end = 0;
        if (braced || quoted) {
            const std::size_t k = quotedValue(text, j, quoting, item.value);
            const auto semi = text.find(';', k);
            end = semi == std::string_view::npos ? text.size() : semi;
        } else {
            const auto semi = text.find(';', j);
            end = semi == std::string_view::npos ? text.size() : semi;
            item.value = std::string(detail::trimBlanks(text.substr(j, end - j)));
        }
        item.valueEnd = end;
        i = end + 1;
        items.push_back(std::move(item));
    }
    return items;
}

const Item* find(const std::vector<Item>& items, std::initializer_list<const char*> keys)
{
    for (const auto& item : items)
        for (const char* key : keys)
            if (item.key == key)
                return &item;
    return nullptr;
}

[[noreturn]] void refuse(const Item& item, const std::string& what)
{
    throw ConnectionStringError("Строка подключения не принята: значение ключа \"" + item.name + "\" содержит " +
                                what + ", а драйвер FreeTDS не может прочитать такое значение");
}

// A value as the FreeTDS driver reads it: a plain one runs to the first ";",
// a braced one to the first "};", and nothing inside is undone. A value
// holding "};" could set other keys; it has no form and is refused.
std::string freeTdsValue(const Item& item, const std::string& value)
{
    if (value.find('\0') != std::string::npos)
        refuse(item, "нулевой символ");
    if (value.find("};") != std::string::npos)
        refuse(item, "\"};\"");
    const bool plain = value.find(';') == std::string::npos && (value.empty() || value.front() != '{') &&
                       detail::trimBlanks(value) == value;
    return plain ? value : "{" + value + "}";
}

std::string freeTdsValue(const Item& item)
{
    return freeTdsValue(item, item.value);
}

} // namespace

std::string translateAdoConnectionString(std::string_view ado)
{
    const auto items = splitItems(ado);
    if (find(items, {"driver", "dsn"}))
        return std::string(ado);

    std::string out = "Driver=FreeTDS;";
    if (const Item* source = find(items, {"data source", "server", "address", "addr", "network address"})) {
        std::string server = source->value;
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
        out += "Server=" + freeTdsValue(*source, server) + ";";
        if (!port.empty())
            out += "Port=" + freeTdsValue(*source, port) + ";";
    }
    if (const Item* database = find(items, {"initial catalog", "database"}))
        out += "Database=" + freeTdsValue(*database) + ";";
    if (const Item* user = find(items, {"user id", "uid", "user"}))
        out += "UID=" + freeTdsValue(*user) + ";";
    if (const Item* password = find(items, {"password", "pwd"}))
        out += "PWD=" + freeTdsValue(*password) + ";";
    out += "TDS_Version=7.4;";
    return out;
}

std::string maskConnectionSecrets(std::string_view connectionString)
{
    // Where a password's value stands as any reader may split the string: a
    // quote that one reader honours and another does not must not show it.
    std::vector<std::pair<std::size_t, std::size_t>> secrets;
    for (const Quoting quoting : {Quoting::Ado, Quoting::FreeTds, Quoting::Plain})
        for (const auto& item : splitItems(connectionString, quoting))
            if ((item.key == "pwd" || item.key == "password") && item.valueBegin > 0 &&
                connectionString[item.valueBegin - 1] == '=')
                secrets.emplace_back(item.valueBegin, item.valueEnd);
    std::sort(secrets.begin(), secrets.end());
    std::string out;
    std::size_t at = 0;
    for (std::size_t i = 0; i < secrets.size();) {
        auto [begin, end] = secrets[i];
        for (++i; i < secrets.size() && secrets[i].first <= end; ++i)
            end = std::max(end, secrets[i].second);
        out.append(connectionString.substr(at, begin - at));
        out += "***";
        at = end;
    }
    out.append(connectionString.substr(at));
    return out;
}

} // namespace quorin::db
