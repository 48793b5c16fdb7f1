/*
 * Turns the XML of the reference files into typed rows. A parse function parses the bytes and
 * hands the document to its read function, which calls one shared list reader with an element
 * name, a key name and a function that reads a single element. The matching elements are gathered
 * first and then read in turn. An exception thrown while reading an element stops the loop and
 * becomes the list's error, so the rows read before it are kept.
 */
#include "exchange/ReferenceFiles.h"

#include "exchange/XmlImportDetail.h"
#include "exchange/XmlValueError.h"
#include "platform/xml/Document.h"

namespace quorin::exchange {

using detail::xmlText;
using detail::xmlValue;

namespace {

// The elements of that name anywhere below `node`, in document order; the
// files are made outside the program and need not keep them under the root.
void collect(const xml::Node& node, std::string_view name, std::vector<xml::Node>& out)
{
    // A match is not searched further, so an element of the same name nested inside it gives no
    // row of its own.
    for (const auto& element : node.elements()) {
        if (element.name() == name)
            out.push_back(element);
        else
            collect(element, name, out);
    }
}

std::optional<std::string> textOrNull(const xml::Node& element, std::string_view name)
{
    std::string text = xmlText(element, name);
    if (text.empty())
        return std::nullopt;
    return text;
}

// Reads the key as nullable so that an empty one is told apart from 0 and refused with a message
// that names the element.
std::int64_t requiredKey(const xml::Node& element, std::string_view name)
{
    const db::Value key = xmlValue(element, name, XmlValueKind::IntegerOrNull);
    if (key.isNull())
        throw XmlValueError("Элемент " + std::string(name) + " не заполнен");
    return key.toInt();
}

std::int64_t integer(const xml::Node& element, std::string_view name)
{
    return xmlValue(element, name, XmlValueKind::Integer).toInt();
}

std::optional<std::int64_t> integerOrNull(const xml::Node& element, std::string_view name)
{
    return xmlValue(element, name, XmlValueKind::IntegerOrNull).optInt();
}

template <class Row, class ReadOne>
ReferenceList<Row> readList(const xml::Document& document, std::string_view elementName, std::string_view keyName,
                            ReadOne readOne)
{
    ReferenceList<Row> list;
    std::vector<xml::Node> elements;
    // The root is the list, never one of its elements.
    if (const xml::Node root = document.root())
        collect(root, elementName, elements);
    list.elementCount = elements.size();
    for (std::size_t i = 0; i < elements.size(); ++i) {
        try {
            // A throwing reader leaves before push_back runs, so no half-read row gets in. With
            // five elements of which the third is bad, `rows` holds two, `error->position` is 2
            // and `elementCount` stays 5.
            list.rows.push_back(readOne(elements[i]));
        } catch (const std::exception& e) {
            // The key is read again as plain text, because the element may have failed on that
            // very key.
            list.error = ReferenceElementError{i, xmlText(elements[i], keyName), e.what()};
            break;
        }
    }
    return list;
}

rEmployee readEmployee(const xml::Node& e)
{
    rEmployee row;
    row.empId = xmlText(e, "EMP_ID");
    if (row.empId.empty())
        throw XmlValueError("Элемент EMP_ID не заполнен");
    row.mdCode = textOrNull(e, "MD_CODE");
    row.surname = textOrNull(e, "SURNAME");
    row.name = textOrNull(e, "NAME");
    row.patrName = textOrNull(e, "PATR_NAME");
    row.mcod = textOrNull(e, "MCOD");
    row.specCode = integerOrNull(e, "SPEC_CODE");
    row.categoryCode = integerOrNull(e, "CATEGORY_CODE");
    // MCOD is read twice, as text above and as a number here, so one that is not a number ends the
    // list at this doctor.
    row.mcodNumber = integer(e, "MCOD");
    // A missing code gives 0 here, while `specCode` still tells missing from 0.
    row.specNumber = row.specCode.value_or(0);
    row.categoryNumber = row.categoryCode.value_or(0);
    row.birthDate = detail::xmlDate(e, "BIRTH_DT");
    row.startDate = detail::xmlDate(e, "START_DATE");
    row.endDate = detail::xmlDate(e, "END_DATE");
    return row;
}

rDepartment readDepartment(const xml::Node& d)
{
    rDepartment row;
    row.depCode = requiredKey(d, "DEP_CODE");
    row.fromDate = detail::xmlDate(d, "FROM_DT");
    row.toDate = detail::xmlDate(d, "TO_DT");
    row.mcod = integer(d, "MCOD");
    row.type = integer(d, "TYPE");
    row.name = xmlText(d, "NAME");
    row.address = xmlText(d, "ADDRESS");
    const auto profiles = detail::elementsAt(d, "PROFILE_LIST/PROFILE");
    // One profile that does not convert throws, and the whole department is then left out, not
    // just that profile.
    for (int i = 0; i < static_cast<int>(profiles.size()); ++i)
        row.profiles.push_back(readXmlValue(profiles, i, "PROFILE", XmlValueKind::Integer, false).toInt());
    return row;
}

rHolding readHolding(const xml::Node& h)
{
    rHolding row;
    row.id = requiredKey(h, "ID");
    row.nameRus = xmlText(h, "NAME");
    row.nameLatin = textOrNull(h, "LATIN_NAME");
    row.innId = integerOrNull(h, "INN_ID");
    return row;
}

} // namespace

ReferenceList<rEmployee> readEmployees(const xml::Document& document)
{
    return readList<rEmployee>(document, "EMPLOYEE", "EMP_ID", readEmployee);
}

ReferenceList<rDepartment> readDepartments(const xml::Document& document)
{
    return readList<rDepartment>(document, "DEPARTMENT", "DEP_CODE", readDepartment);
}

ReferenceList<rHolding> readHoldings(const xml::Document& document)
{
    return readList<rHolding>(document, "HOLDING", "ID", readHolding);
}

ReferenceList<rEmployee> parseEmployees(std::string_view bytes, const std::string& sourceName)
{
    return readEmployees(xml::Document::parse(bytes, sourceName));
}

ReferenceList<rDepartment> parseDepartments(std::string_view bytes, const std::string& sourceName)
{
    return readDepartments(xml::Document::parse(bytes, sourceName));
}

ReferenceList<rHolding> parseHoldings(std::string_view bytes, const std::string& sourceName)
{
    return readHoldings(xml::Document::parse(bytes, sourceName));
}

} // namespace quorin::exchange
