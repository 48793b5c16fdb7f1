/*
 * Reads and changes a dBase file through a POSIX descriptor. State owns the descriptor and the
 * parsed header, and most operations reach it through state() or writable(), which refuse a closed
 * or read-only table. Single records are read and written in place at computed offsets, while
 * rewrite() and pack() build the whole file in memory, replace it and call load() again. Each load
 * makes a new Layout object, and checkOwn() compares that pointer to tell whether a record still
 * belongs to the table.
 */
#include "platform/dbf/Table.h"

#include "platform/dbf/TableLayout.h"
#include "platform/os/FileNames.h"
#include "platform/os/Files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quorin::dbf {
namespace {

// Largest header dBase can describe (its length is a 16-bit number).
constexpr std::size_t maxHeaderLength = 0xFFFF;

std::string systemError()
{
    return std::strerror(errno);
}

DbfError notAFile(const fs::path& file)
{
    return DbfError("Таблица " + file.string() + " не является файлом");
}

// Reads up to `size` bytes at `offset`; fewer only at the end of the file.
std::size_t readAt(int fd, char* buffer, std::size_t size, std::uint64_t offset)
{
    // pread may deliver less than was asked, so the loop goes on until the buffer is full or the
    // file ends. It does not use or move the descriptor's file position.
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // The largest size_t marks a failure; callers compare with it to tell an error from a
        // short read.
        if (n < 0)
            return static_cast<std::size_t>(-1);
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool writeAt(int fd, std::string_view bytes, std::uint64_t offset)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as a failure too, otherwise the loop could repeat without
        // progress.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

// Held by unique_ptr, so moving a Table hands the descriptor over without closing it.
struct Table::State {
    fs::path file;
    OpenOptions options;
    int fd = -1;
    std::shared_ptr<const detail::Layout> layout;
    std::uint32_t recordCount = 0;

    ~State()
    {
        if (fd >= 0)
            ::close(fd);
    }

    std::uint64_t recordOffset(std::size_t index) const
    {
        // The index is widened before multiplying so that the product is formed in 64 bits. With a
        // header of 97 bytes and records of 20, record 3 starts at 97 + 60 = 157.
        return layout->headerLength + static_cast<std::uint64_t>(index) * layout->recordLength;
    }

    void write(std::string_view bytes, std::uint64_t offset) const
    {
        if (!writeAt(fd, bytes, offset))
            throw DbfError("Не удалось записать в таблицу " + file.string() + ": " + systemError());
    }

    // In a dBase header the date of the last change follows the version byte, hence offset 1.
    void touchHeader() const { write(detail::todayStamp(), 1); }

    void checkIndex(std::size_t index) const
    {
        if (index >= recordCount)
            throw DbfError("В таблице " + file.string() + " нет записи № " + std::to_string(index + 1) +
                           " (записей " + std::to_string(recordCount) + ")");
    }

    // Opens the file and reads its header; leaves the state unchanged on failure.
    void load()
    {
        // With an error_code a failed lookup does not throw a filesystem_error, and a missing file
        // is reported as DbfError below.
        std::error_code ec;
        const auto status = fs::status(file, ec);
        if (!fs::exists(status))
            throw DbfError("Не найден файл таблицы " + file.string());
        // A FIFO or a device would hold the open (or the first read) until
        // someone writes to it: only a regular file is opened, and without
        // waiting, in case another kind of file takes its place meanwhile.
        if (!fs::is_regular_file(status))
            throw notAFile(file);
        const int flags = (options.access == Access::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK;
        // The new descriptor is kept apart from fd because a reload runs while the table is still
        // open on the old one.
        const int newFd = ::open(file.c_str(), flags);
        if (newFd < 0)
            throw DbfError("Не удалось открыть таблицу " + file.string() + ": " + systemError());
        try {
            struct stat info {};
            // Asks the opened file itself, as the path may have come to name another one since the
            // first check. The file size is taken from here too.
            if (::fstat(newFd, &info) != 0)
                throw DbfError("Не удалось открыть таблицу " + file.string() + ": " + systemError());
            if (!S_ISREG(info.st_mode))
                throw notAFile(file);
            const auto fileSize = static_cast<std::uint64_t>(info.st_size);
            // Reads no more than the largest header: a file of 300 bytes gives a buffer of 300, a
            // large one 65535. The true file size goes to the parser separately.
            std::string header(std::min<std::uint64_t>(fileSize, maxHeaderLength), '\0');
            const std::size_t got = readAt(newFd, header.data(), header.size(), 0);
            if (got == static_cast<std::size_t>(-1))
                throw DbfError("Не удалось прочитать таблицу " + file.string() + ": " + systemError());
            // The file may have become shorter since its size was taken; only bytes really read
            // are parsed.
            header.resize(got);
            // Parsing comes before the old descriptor is given up, so a damaged header leaves an
            // already open table usable.
            auto parsed = detail::parseHeader(file, header, fileSize, options.codePageIfUnmarked);
            if (fd >= 0)
                ::close(fd);
            fd = newFd;
            layout = std::make_shared<const detail::Layout>(std::move(parsed.layout));
            recordCount = parsed.recordCount;
        } catch (...) {
            ::close(newFd);
            throw;
        }
    }
};

Table::Table(std::unique_ptr<State> state) : state_(std::move(state)) {}
// The moves and the destructor are defined here, where State is complete. A Table that was moved
// from has no state and behaves as closed.
Table::Table(Table&& other) noexcept = default;
Table& Table::operator=(Table&& other) noexcept = default;
Table::~Table() = default;

Table Table::open(const fs::path& file, OpenOptions options)
{
    auto state = std::make_unique<State>();
    state->file = file;
    state->options = options;
    state->load();
    return Table(std::move(state));
}

Table Table::openInFolder(const fs::path& folder, std::string_view tableName, OpenOptions options)
{
    std::string name(tableName);
    // The suffix is added before the search, so the error message below also shows the full file
    // name.
    if (!fs::path(name).has_extension())
        name += ".dbf";
    const auto found = os::findFileCaseInsensitive(folder, name);
    if (!found)
        throw DbfError("Не найден файл таблицы " + (folder / name).string());
    return open(*found, options);
}

Table Table::create(const fs::path& file, const std::vector<FieldDef>& fields, CodePage codePage)
{
    std::error_code ec;
    // The link itself is examined, so a symbolic link that leads nowhere also counts as an
    // existing file.
    if (fs::exists(fs::symlink_status(file, ec)))
        throw DbfError("Файл таблицы " + file.string() + " уже существует");
    std::string bytes = detail::buildHeader(file, fields, codePage);
    // A table without records is the header followed directly by the end mark.
    bytes += detail::endOfFile;
    try {
        os::writeFileAtomic(file, bytes);
    } catch (const std::runtime_error& e) {
        throw DbfError(e.what());
    }
    // Reading the file back gives the new table its layout in the same way as any other.
    return open(file, OpenOptions{Access::ReadWrite, codePage});
}

void Table::checkOwn(const Record& record) const
{
    // Pointers are compared, not contents: a record from another table with equal fields is
    // refused, and so is one read before the last rewrite() or pack().
    if (record.layout_ != state().layout)
        throw DbfError("Запись не принадлежит открытой таблице " + state().file.string());
}

Table::State& Table::state() const
{
    if (!state_)
        throw DbfError("Таблица закрыта");
    return *state_;
}

// Methods that change the file start here, so a closed or read-only table fails before anything is
// written.
Table::State& Table::writable() const
{
    State& s = state();
    if (s.options.access != Access::ReadWrite)
        throw DbfError("Таблица " + s.file.string() + " открыта только для чтения");
    return s;
}

const fs::path& Table::path() const { return state().file; }
const std::vector<FieldDef>& Table::fields() const { return state().layout->fields; }
std::optional<std::size_t> Table::findField(std::string_view name) const { return state().layout->find(name); }
CodePage Table::codePage() const { return state().layout->codePage; }
std::uint8_t Table::languageDriver() const { return state().layout->languageDriver; }
// Records marked deleted are counted too and keep their index until pack().
std::size_t Table::recordCount() const { return state().recordCount; }
bool Table::isOpen() const { return state_ != nullptr; }

Record Table::record(std::size_t index) const
{
    const State& s = state();
    s.checkIndex(index);
    std::string bytes(s.layout->recordLength, '\0');
    const std::size_t got = readAt(s.fd, bytes.data(), bytes.size(), s.recordOffset(index));
    if (got == static_cast<std::size_t>(-1))
        throw DbfError("Не удалось прочитать таблицу " + s.file.string() + ": " + systemError());
    // The header promises this record but the file ends inside or before it.
    if (got != bytes.size())
        throw DbfError(detail::damagedMessage(s.file, "файл обрезан на записи № " + std::to_string(index + 1)));
    return Record(s.layout, std::move(bytes), index);
}

Record Table::newRecord() const
{
    const State& s = state();
    // Blanks throughout make every field empty, and in dBase a blank in byte 0 means that the
    // record is not deleted.
    return Record(s.layout, std::string(s.layout->recordLength, ' '), std::nullopt);
}

void Table::update(const Record& record)
{
    // Without an index there is no place to write to; such a record goes through append().
    if (!record.index())
        throw DbfError("Новая запись ещё не добавлена в таблицу " + state().file.string());
    update(*record.index(), record);
}

void Table::update(std::size_t index, const Record& record)
{
    const State& s = writable();
    // Only the layout has to match, not the position: a record may be written over another one,
    // and a new record over an existing one. The deletion mark is written along with the fields.
    checkOwn(record);
    s.checkIndex(index);
    s.write(record.bytes(), s.recordOffset(index));
    s.touchHeader();
}

std::size_t Table::append(const Record& record)
{
    State& s = writable();
    checkOwn(record);
    // The count is a 32-bit number and would wrap to 0 with one more record.
    if (s.recordCount == UINT32_MAX)
        throw DbfError("В таблице " + s.file.string() + " нет места для новой записи");
    // The new index is the old count, so the record starts where the end mark stood and brings a
    // new mark behind it. With a header of 97 bytes and 3 records of 20, it is written at 157.
    const std::size_t index = s.recordCount;
    // The record goes in before the count, so an interrupted append leaves the
    // table as it was.
    s.write(record.bytes() + detail::endOfFile, s.recordOffset(index));
    // The date in bytes 1 to 3 and the count in bytes 4 to 7 lie side by side, so one write covers
    // both.
    s.write(detail::todayStamp() + detail::countBytes(s.recordCount + 1), 1);
    // Raised only after both writes succeeded, so a failed append does not make the new index
    // valid.
    ++s.recordCount;
    return index;
}

void Table::markDeleted(std::size_t index, bool deleted)
{
    const State& s = writable();
    s.checkIndex(index);
    // The mark is the record's first byte, so one byte changes and the fields need not be read.
    s.write(std::string(1, deleted ? detail::deletedMark : detail::liveMark), s.recordOffset(index));
    s.touchHeader();
}

namespace {

// The header and the records of an open table, as they are on disk.
std::pair<std::string, std::string> readWhole(int fd, const fs::path& file, std::size_t headerLength,
                                              std::size_t recordsLength)
{
    // The lengths come from the last load; a file that has become shorter since then fails here,
    // before it is replaced.
    std::string header(headerLength, '\0');
    if (readAt(fd, header.data(), header.size(), 0) != header.size())
        throw DbfError("Не удалось прочитать таблицу " + file.string() + ": " + systemError());
    std::string all(recordsLength, '\0');
    if (readAt(fd, all.data(), all.size(), headerLength) != all.size())
        throw DbfError(detail::damagedMessage(file, "файл обрезан"));
    return {std::move(header), std::move(all)};
}

void replaceFile(const fs::path& file, const std::string& bytes)
{
    try {
        // The complete new contents are handed over in one call, and its errors are turned into
        // the type that callers of Table expect.
        os::writeFileAtomic(file, bytes);
    } catch (const std::runtime_error& e) {
        throw DbfError(e.what());
    }
}

} // namespace

void Table::rewrite(const std::vector<Record>& changed)
{
    State& s = writable();
    // All records are checked before the file is read or replaced, so one wrong entry means that
    // none is written.
    for (const Record& record : changed) {
        checkOwn(record);
        if (!record.index())
            throw DbfError("Запись для таблицы " + s.file.string() + " не из этой таблицы");
        s.checkIndex(*record.index());
    }
    const std::size_t length = s.layout->recordLength;
    auto [header, all] = readWhole(s.fd, s.file, s.layout->headerLength, length * s.recordCount);
    // Works on the copy in memory: with records of 20 bytes, record 2 replaces bytes 40 to 59.
    // When an index occurs twice, the later entry wins.
    for (const Record& record : changed)
        all.replace(*record.index() * length, length, record.bytes());
    detail::stampHeader(header, static_cast<std::uint32_t>(s.recordCount));
    replaceFile(s.file, header + all + detail::endOfFile);
    // The reload brings a new layout, so the records in `changed` no longer pass checkOwn() and
    // must be read again before another change.
    s.load();
}

void Table::pack()
{
    State& s = writable();
    const std::size_t length = s.layout->recordLength;
    auto [header, all] = readWhole(s.fd, s.file, s.layout->headerLength, length * s.recordCount);
    std::string records;
    records.reserve(all.size());
    std::uint32_t kept = 0;
    // Each step lands on the first byte of a record, its deletion mark. With records of 20 bytes
    // and record 1 of three deleted, bytes 0 to 19 and 40 to 59 are kept, `kept` is 2 and the
    // former record 2 becomes record 1.
    for (std::size_t at = 0; at < all.size(); at += length) {
        if (all[at] == detail::deletedMark)
            continue;
        records.append(all, at, length);
        ++kept;
    }
    // The header must carry the number of records kept, since the record count is read from it on
    // the next load.
    detail::stampHeader(header, kept);
    replaceFile(s.file, header + records + detail::endOfFile);
    // The file was replaced: read it again (records read before no longer
    // belong to it, their positions have changed).
    s.load();
}

void Table::close()
{
    // A writable table asks the system to put its data on disk before the descriptor is closed; a
    // Table destroyed without close() skips this step. Closing twice does nothing, as the state is
    // gone after the first call.
    if (state_ && state_->fd >= 0 && state_->options.access == Access::ReadWrite)
        ::fdatasync(state_->fd);
    state_.reset();
}

} // namespace quorin::dbf
