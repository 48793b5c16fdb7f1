/*
 * Builds the reference XML by joining strings, with no XML library. doctor, department and holding
 * return one record element apiece, which a test joins and hands to referenceDocument as the body.
 * Values go in unescaped, so they must already be valid XML text, and elements come out in the
 * order of their pairs.
 */
#include "ReferenceXml.h"

#include <utility>

namespace quorin::test {

namespace {

// "<NAME>text</NAME>" for every pair, in order.
std::string elements(const std::vector<std::pair<std::string, std::string>>& fields)
{
    std::string out;
    for (const auto& [name, text] : fields)
        out += "<" + name + ">" + text + "</" + name + ">";
    return out;
}

} // namespace

std::string referenceDocument(const std::string& root, const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">" + body + "</" + root + ">\n";
}

std::string doctor(const std::string& empId, const std::string& endDate, const std::string& surname, bool withPatrName)
{
    // The fixed fields come first and the optional ones are appended, so PATR_NAME and then
    // END_DATE close the element when both are present.
    std::vector<std::pair<std::string, std::string>> f = {
        {"EMP_ID", empId},      {"SPEC_CODE", "76"}, {"MD_CODE", "7"},          {"SURNAME", surname},
        {"NAME", "Иван"},       {"BIRTH_DT", "1970-05-06"}, {"START_DATE", "2000-01-02"},
        {"MCOD", "370001"},     {"CATEGORY_CODE", "1"}};
    if (withPatrName)
        f.push_back({"PATR_NAME", "Петрович"});
    if (!endDate.empty())
        f.push_back({"END_DATE", endDate});
    return "<EMPLOYEE>" + elements(f) + "</EMPLOYEE>";
}

std::string department(const std::string& code, const std::vector<int>& profiles, const std::string& name,
                       const std::string& fromDate)
{
    // The profiles are joined apart from the flat fields because they nest one level deeper.
    // Repeated profiles are kept, and an empty vector still gives an empty PROFILE_LIST element.
    std::string list;
    for (const int p : profiles)
        list += "<PROFILE>" + std::to_string(p) + "</PROFILE>";
    return "<DEPARTMENT>" +
           elements({{"DEP_CODE", code}, {"FROM_DT", fromDate}, {"TO_DT", "2030-12-31"}, {"MCOD", "370001"},
                     {"TYPE", "1"}, {"NAME", name}, {"ADDRESS", "ул. Ленина, 1"}}) +
           "<PROFILE_LIST>" + list + "</PROFILE_LIST></DEPARTMENT>";
}

std::string holding(const std::string& id, const std::string& name, const std::string& latin)
{
    std::vector<std::pair<std::string, std::string>> f = {{"ID", id}, {"NAME", name}};
    if (!latin.empty())
        f.push_back({"LATIN_NAME", latin});
    return "<HOLDING>" + elements(f) + "</HOLDING>";
}

} // namespace quorin::test
