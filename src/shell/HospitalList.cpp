/*
 * Works out the upload marks shown in the hospital list, keeps the set of marked hospitals and
 * builds a hospital's folder path. The marks made by uploadMark are what selects() later filters
 * rows by, so the texts "V", "V+", "+" and "" must stay the same in both.
 */
#include "shell/HospitalList.h"

#include <stdexcept>

namespace quorin::shell {

std::string uploadMark(common::Role role, std::optional<std::int64_t> registryCount,
                       std::optional<std::int64_t> uploadedSum)
{
    if (role == common::Role::Hospital || !registryCount || *registryCount == 0)
        return "";
    if (!uploadedSum || *uploadedSum == 0)
        return "+";
    // Of 3 registries, 3 uploaded give "V" and 2 give "V+"; a missing or zero sum has already
    // given "+".
    if (*uploadedSum == *registryCount)
        return "V";
    return "V+";
}

bool MarkedLpus::contains(std::int64_t id) const
{
    return ids_.count(std::to_string(id)) != 0;
}

void MarkedLpus::add(std::int64_t id)
{
    if (!ids_.insert(std::to_string(id)).second)
        throw std::logic_error("ЛПУ " + std::to_string(id) + " уже отмечено");
}

void MarkedLpus::remove(std::int64_t id)
{
    ids_.erase(std::to_string(id));
}

void MarkedLpus::toggle(std::int64_t id)
{
    if (contains(id))
        remove(id);
    else
        add(id);
}

bool MarkedLpus::selects(const HospitalRow& row, MarkFilter filter)
{
    // An empty mark means the half has nothing to upload, so it does not count as waiting: "+" and
    // "V+" pass, "" and "V" do not.
    const auto notUploaded = [](const std::string& mark) { return !mark.empty() && mark != "V"; };
    switch (filter) {
    case MarkFilter::All:
        return true;
    case MarkFilter::NotUploaded:
        return notUploaded(row.flagMest) || notUploaded(row.flagInog);
    case MarkFilter::NotUploadedMest:
        return notUploaded(row.flagMest);
    case MarkFilter::NotUploadedInog:
        return notUploaded(row.flagInog);
    }
    return false;
}

std::string findFolderPath(std::string_view root, std::string_view yearText, int month, std::string_view folder)
{
    // Windows roots keep their backslashes; everything else uses the native one.
    const char sep = root.find('\\') != std::string_view::npos && root.find('/') == std::string_view::npos ? '\\' : '/';
    // The month is padded to two digits: root "D:\Data\", year 2024, month 3 and folder "A" give
    // "D:\Data\2024\03_2024\A".
    std::string mm = std::to_string(month);
    if (mm.size() == 1)
        mm.insert(0, "0");
    std::string path(root);
    path += yearText;
    path += sep;
    path += mm + "_";
    path += yearText;
    path += sep;
    path += folder;
    return path;
}

} // namespace quorin::shell
