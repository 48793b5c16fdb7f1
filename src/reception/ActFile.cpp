#include "reception/ActFile.h"

#include "common/TextUtils.h"
#include "platform/text/Codepage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace quorin::reception {

ActFile::~ActFile()
{
    close();
}

void ActFile::create(const std::filesystem::path& path)
{
    close();
    path_ = path;
    out_.open(path, std::ios::binary | std::ios::trunc);
    if (!out_)
        throw std::runtime_error(std::strerror(errno));
}

void ActFile::reopen()
{
    if (out_.is_open())
        return;
    out_.open(path_, std::ios::binary | std::ios::app);
    if (!out_)
        throw std::runtime_error(std::strerror(errno));
}

void ActFile::writeLine(const std::string& utf8)
{
    if (!out_.is_open())
        throw std::runtime_error("Файл акта не открыт: " + path_.string());
    out_ << text::toCp1251(utf8) << "\r\n";
    if (!out_)
        throw std::runtime_error("Ошибка записи в файл акта " + path_.string());
}

void ActFile::writeLines(const std::vector<std::string>& lines)
{
    for (const auto& line : lines)
        writeLine(line);
}

void ActFile::close()
{
    if (out_.is_open()) {
        out_.flush();
        out_.close();
    }
}

std::string actFilePrefix(common::StacType stacType)
{
    const common::StacTypeInfo* type = common::stacTypeInfo(stacType);
    return type ? std::string(type->actPrefix) : "";
}

std::string actNameStamp(DateTime receptionDate, DateTime startTime)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d_%02d%02d", receptionDate.day(), receptionDate.month(), startTime.hour(),
                  startTime.minute());
    return buf;
}

std::vector<std::string> actHeaderLines(const ActHeader& h)
{
    const common::StacTypeInfo* type = common::stacTypeInfo(h.stacType);
    return {
        "Акт первичного технологического контроля",
        "",
        "ЛПУ: " + common::trimText(h.hospitalFullName) + ".",
        "Вид оплаты: " + h.payKindText,
        "Отчет за период с " + h.dPS.toDateText() + " по " + h.dPP.toDateText() + ".",
        type ? std::string(type->actLine) : "",
        "Дата приема: " + h.receptionDate.toDateText() + ". Время приема: " + h.startTime.toTimeText(),
        "",
        "База данных: " + h.databasePath,
        "",
    };
}

std::vector<std::string> fatalStopClosingLines()
{
    return {"", std::string(65, '='), "", "Подпись экономиста:"};
}

} // namespace quorin::reception
