/*
 * Translates between the raw header bytes of a dBase table and the Layout that describes its
 * fields. parseHeader goes from bytes to Layout and refuses a header whose lengths, field list and
 * file size disagree; buildHeader goes from field definitions to bytes and refuses a list that
 * doesn't fit the format. Both rely on the same fixed byte positions, so a change to one has to be
 * matched in the other. stampHeader overwrites the date and record count of a finished header
 * without moving anything else. No state is kept between calls, and no table file is read or
 * written here.
 */
#include "platform/dbf/TableLayout.h"

#include "platform/core/DateTime.h"
#include "platform/text/Case.h"

#include <algorithm>
#include <cctype>

namespace quorin::dbf::detail {
namespace {

// Builds a little-endian number from its highest byte down: the bytes 41 01 with size 2 give 0x01,
// then 0x0141 = 321. The cast to unsigned char stops a byte above 0x7F from being sign-extended
// over the higher bits. Bounds aren't checked, so at + size must lie inside bytes.
std::uint32_t readLe(std::string_view bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Overwrites bytes in place, lowest first, so the string must already be long enough. Bits of
// value beyond size bytes are dropped silently, which is why buildHeader tests its lengths against
// 0xFFFF first.
void writeLe(std::string& bytes, std::size_t at, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Guards the cast to FieldType in parseHeader. Memo passes here, although checkNewField refuses it
// for a new table.
bool knownType(char type)
{
    return std::string_view("CNFDLM").find(type) != std::string_view::npos;
}

[[noreturn]] void damaged(const std::filesystem::path& file, const std::string& detail)
{
    throw DbfError(damagedMessage(file, detail));
}

[[noreturn]] void badStructure(const std::filesystem::path& file, const std::string& detail)
{
    throw DbfError("Нельзя создать таблицу " + file.string() + ": " + detail);
}

void checkNewField(const std::filesystem::path& file, const FieldDef& field)
{
    const std::string& name = field.name;
    // Ten characters leave the last of the 11 name bytes zero, so the name is always terminated.
    // The casts are needed because the cctype functions are undefined for negative char values.
    const bool nameOk = !name.empty() && name.size() <= 10 &&
                        std::isalpha(static_cast<unsigned char>(name[0])) &&
                        std::all_of(name.begin(), name.end(), [](char c) {
                            return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
                        });
    if (!nameOk)
        badStructure(file, "недопустимое имя поля \"" + name + "\"");
    const std::string where = "поле " + name + ": ";
    switch (field.type) {
    case FieldType::Character:
        if (field.length < 1 || field.length > 254 || field.decimals != 0)
            badStructure(file, where + "длина текстового поля должна быть от 1 до 254");
        break;
    case FieldType::Numeric:
    case FieldType::Float:
        if (field.length < 1 || field.length > 20)
            badStructure(file, where + "длина числового поля должна быть от 1 до 20");
        // The point and a digit before it take two places, so length 8 allows at most 6 decimals.
        // Zero decimals skip that test; otherwise length 1 would be compared with -1 and refused.
        if (field.decimals < 0 || field.decimals > 15 || (field.decimals > 0 && field.decimals > field.length - 2))
            badStructure(file, where + "число знаков после точки не помещается в длину поля");
        break;
    case FieldType::Date:
        if (field.length != 8 || field.decimals != 0)
            badStructure(file, where + "поле даты имеет длину 8");
        break;
    case FieldType::Logical:
        if (field.length != 1 || field.decimals != 0)
            badStructure(file, where + "логическое поле имеет длину 1");
        break;
    case FieldType::Memo:
        badStructure(file, where + "поля примечаний (memo) не поддерживаются");
    default:
        badStructure(file, where + "неизвестный тип поля");
    }
}

} // namespace

// The first match wins. That matters for tables read from disk, since parseHeader doesn't refuse
// repeated names as buildHeader does.
std::optional<std::size_t> Layout::find(std::string_view name) const
{
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string& candidate = fields[i].name;
        if (text::equalsIgnoringAsciiCase(candidate, name))
            return i;
    }
    return std::nullopt;
}

std::string damagedMessage(const std::filesystem::path& file, const std::string& detail)
{
    return "Таблица " + file.string() + " повреждена: " + detail;
}

ParsedHeader parseHeader(const std::filesystem::path& file, std::string_view bytes, std::uint64_t fileSize,
                         CodePage codePageIfUnmarked)
{
    // The fixed part is read below without further bounds checks, up to byte 29, so this test has
    // to come first.
    if (bytes.size() < prefixLength)
        damaged(file, "файл короче заголовка (" + std::to_string(fileSize) + " байт)");

    ParsedHeader parsed;
    Layout& layout = parsed.layout;
    layout.file = file;
    parsed.recordCount = readLe(bytes, 4, 4);
    layout.headerLength = readLe(bytes, 8, 2);
    layout.recordLength = readLe(bytes, 10, 2);
    layout.languageDriver = static_cast<std::uint8_t>(bytes[29]);
    layout.codePage = codePageOfLanguageDriver(layout.languageDriver).value_or(codePageIfUnmarked);

    if (layout.headerLength < prefixLength + 1)
        damaged(file, "неверная длина заголовка " + std::to_string(layout.headerLength));
    // The field loop indexes bytes up to headerLength and depends on this check.
    if (bytes.size() < layout.headerLength)
        damaged(file, "файл обрезан внутри заголовка");

    std::size_t at = prefixLength;
    std::size_t offset = 0;
    // Stops at the end mark or when no whole descriptor is left. With one field and a header of 65
    // bytes, the descriptor at 32 is read, then 64 + 32 exceeds 65 and the loop ends with at = 64,
    // where the end mark must be.
    for (; at + descriptorLength <= layout.headerLength && bytes[at] != fieldListEnd; at += descriptorLength) {
        const std::string_view raw = bytes.substr(at, 11);
        // The name ends at the first zero byte; without one, find gives npos and all 11 bytes are
        // taken.
        std::string name(raw.substr(0, raw.find('\0')));
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        const char type = text::upperAscii(bytes[at + 11]);
        int length = static_cast<unsigned char>(bytes[at + 16]);
        int decimals = static_cast<unsigned char>(bytes[at + 17]);
        if (name.empty())
            damaged(file, "поле без имени в описании № " + std::to_string(layout.fields.size() + 1));
        if (!knownType(type))
            damaged(file, "поле " + name + " неизвестного типа '" + std::string(1, type) + "'");
        // For text fields the decimals byte counts in 256s: a length byte of 44 and a decimals
        // byte of 1 make 300. For other types it stays the number of decimals.
        if (type == 'C') {
            // Clipper and FoxPro keep the high byte of a long text field's length there.
            length += decimals * 256;
            decimals = 0;
        }
        if (length == 0)
            damaged(file, "поле " + name + " нулевой длины");
        layout.fields.push_back(FieldDef{name, static_cast<FieldType>(type), length, decimals});
        layout.offsets.push_back(offset);
        offset += static_cast<std::size_t>(length);
    }
    // The bound is tested before the byte is read. Bytes between the end mark and headerLength are
    // accepted and ignored.
    if (at >= layout.headerLength || bytes[at] != fieldListEnd)
        damaged(file, "не найден конец списка полей");
    if (layout.fields.empty())
        damaged(file, "в таблице нет ни одного поля");
    // The extra 1 is the deleted flag in front of the fields, which the offsets leave out: fields
    // of 10 and 8 need a record length of 19.
    if (offset + 1 != layout.recordLength)
        damaged(file, "длина записи в заголовке (" + std::to_string(layout.recordLength) +
                          ") не совпадает с суммой длин полей (" + std::to_string(offset + 1) + ")");

    // Computed in 64 bits, because count times length can exceed 32. Only a shorter file is an
    // error; extra bytes at the end, such as an end-of-file mark, are accepted. The record length
    // is at least 2 by now, so the division in the message is never by zero.
    const std::uint64_t needed =
        layout.headerLength + static_cast<std::uint64_t>(parsed.recordCount) * layout.recordLength;
    if (fileSize < needed)
        damaged(file, "файл обрезан: в заголовке " + std::to_string(parsed.recordCount) + " записей, а в файле " +
                          std::to_string((fileSize - layout.headerLength) / layout.recordLength));
    return parsed;
}

std::string buildHeader(const std::filesystem::path& file, const std::vector<FieldDef>& fields, CodePage codePage)
{
    if (fields.empty())
        badStructure(file, "нет ни одного поля");
    std::size_t recordLength = 1;
    std::vector<std::string> names;
    for (const FieldDef& field : fields) {
        checkNewField(file, field);
        // Names are compared and stored in upper case, so "Sum" and "SUM" count as the same field.
        const std::string name = text::toUpperAscii(field.name);
        if (std::find(names.begin(), names.end(), name) != names.end())
            badStructure(file, "поле " + name + " описано дважды");
        names.push_back(name);
        recordLength += static_cast<std::size_t>(field.length);
    }
    // Both lengths are stored in two bytes. By the header length alone, 2046 fields still fit
    // (65505) and 2047 don't (65537).
    const std::size_t headerLength = prefixLength + descriptorLength * fields.size() + 1;
    if (recordLength > 0xFFFF || headerLength > 0xFFFF)
        badStructure(file, "слишком много полей");

    // Starting from zeros also pads the names and fills the bytes that nothing below sets.
    std::string header(headerLength, '\0');
    header[0] = 0x03; // dBase III without memo
    writeLe(header, 8, static_cast<std::uint32_t>(headerLength), 2);
    writeLe(header, 10, static_cast<std::uint32_t>(recordLength), 2);
    header[29] = static_cast<char>(languageDriverId(codePage));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::size_t at = prefixLength + descriptorLength * i;
        header.replace(at, names[i].size(), names[i]);
        header[at + 11] = static_cast<char>(fields[i].type);
        header[at + 16] = static_cast<char>(fields[i].length);
        header[at + 17] = static_cast<char>(fields[i].decimals);
    }
    header[headerLength - 1] = fieldListEnd;
    stampHeader(header, 0);
    return header;
}

std::string todayStamp()
{
    const DateTime today = DateTime::today();
    std::string stamp(3, '\0');
    // The year is one byte counted from 1900, so 2024 is stored as 124.
    stamp[0] = static_cast<char>(today.year() - 1900);
    stamp[1] = static_cast<char>(today.month());
    stamp[2] = static_cast<char>(today.day());
    return stamp;
}

std::string countBytes(std::uint32_t recordCount)
{
    std::string bytes(4, '\0');
    writeLe(bytes, 0, recordCount, 4);
    return bytes;
}

void stampHeader(std::string& header, std::uint32_t recordCount)
{
    // Each replacement is exactly as long as what it replaces, so later positions don't shift.
    header.replace(1, 3, todayStamp());
    header.replace(4, 4, countBytes(recordCount));
}

} // namespace quorin::dbf::detail
