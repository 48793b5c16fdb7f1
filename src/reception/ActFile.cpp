#include "reception/ActFile.h"

#include "common/RunAborted.h"
#include "common/TextUtils.h"
#include "platform/text/Codepage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace quorin::reception {

namespace {

// Every line reaches the file as it is written: a program that is ended as
// killed keeps the act it has written so far (and its last words follow it).
void keepWritten(std::FILE* out)
{
    std::setvbuf(out, nullptr, _IOLBF, BUFSIZ);
}

std::string fileLine(const std::string& utf8)
{
    return text::toCp1251(utf8) + "\r\n";
}

} // namespace

ActFile::~ActFile()
{
    if (out_)
        std::fclose(out_);
}

void ActFile::fail(const std::string& what, int error)
{
    failure_ = what + " " + path_.string() + ": " + std::strerror(error);
    throw std::runtime_error(failure_);
}

void ActFile::create(const std::filesystem::path& path)
{
    failure_.clear();
    close();
    // The name is taken by creating the file, so that a run on another
    // workstation in the same minute cannot take it too.
    for (;;) {
        path_ = freeFileName(path);
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            throw std::runtime_error(std::strerror(errno));
        out_ = ::fdopen(fd, "wb");
        if (!out_) {
            const int error = errno;
            ::close(fd);
            throw std::runtime_error(std::strerror(error));
        }
        keepWritten(out_);
        return;
    }
}

void ActFile::reopen()
{
    if (out_)
        return;
    out_ = std::fopen(path_.c_str(), "ab");
    if (!out_)
        throw std::runtime_error(std::strerror(errno));
    keepWritten(out_);
    failure_.clear();
}

void ActFile::writeLine(const std::string& utf8)
{
    if (!out_)
        throw std::runtime_error(failure_.empty() ? "Файл акта не открыт: " + path_.string() : failure_);
    const std::string line = fileLine(utf8);
    // The line goes out at its end; a write the system refuses then leaves
    // fwrite's count whole and only the stream's error flag says so.
    if (std::fwrite(line.data(), 1, line.size(), out_) != line.size() || std::ferror(out_)) {
        // An act the system refuses is done with; its reason is the error.
        const int error = errno;
        std::fclose(out_);
        out_ = nullptr;
        fail("Ошибка записи в файл акта", error);
    }
}

void ActFile::writeLines(const std::vector<std::string>& lines)
{
    for (const auto& line : lines)
        writeLine(line);
}

void ActFile::close()
{
    if (!out_)
        return;
    std::FILE* file = out_;
    out_ = nullptr;
    const int flushed = std::fflush(file);
    const int flushError = errno;
    const bool failed = flushed != 0 || std::ferror(file);
    const int closed = std::fclose(file);
    if (failed)
        fail("Ошибка записи в файл акта", flushError);
    if (closed != 0)
        fail("Ошибка закрытия файла акта", errno);
}

void appendToAct(ActFile& act, const std::vector<std::string>& lines) noexcept
{
    try {
        const bool wasClosed = !act.isOpen();
        if (wasClosed)
            act.reopen();
        act.writeLines(lines);
        if (wasClosed)
            act.close();
    } catch (...) {
        // an act that cannot be written has failed the run already
    }
}

std::vector<std::string> reasonLines(std::string_view reason)
{
    std::vector<std::string> lines;
    for (const std::string& line : common::splitLines(reason))
        if (!common::trimText(line).empty())
            lines.push_back(line);
    return lines;
}

std::string reasonOfTheError()
{
    try {
        throw;
    } catch (const common::RunAborted& e) {
        return e.reason();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return {};
    }
}

std::string actFileBytes(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const auto& line : lines)
        bytes += fileLine(line);
    return bytes;
}

std::vector<std::string> forcedEndLines()
{
    return {"Приём прерван: программа не завершилась вовремя после сигнала завершения и остановлена.",
            "Реестры этого приёма удалит следующий приём."};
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
