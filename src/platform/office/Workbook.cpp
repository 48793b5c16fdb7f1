/*
 * Works on one open document: hands out its sheets, saves, exports, prints, shows and closes it.
 * Methods that need the document pass through live(), which refuses a closed workbook or a dead
 * session. Saving, PDF export and the copy for show() share storeWhole(), which writes beside the
 * target and renames. Sheets get their own references to the session and the document from
 * makeSheet(). close() ends the document's life, takes it off the session's list and empties the
 * handle, after which live() throws.
 */
#include "platform/office/UnoText.h"
#include "platform/office/Workbook.h"

#include "platform/office/FileUrl.h"
#include "platform/office/OfficeError.h"
#include "platform/office/Session.h"
#include "platform/text/Case.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/view/XPrintable.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

namespace quorin::office {

namespace css = com::sun::star;
namespace fs = std::filesystem;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

using detail::failure;
using detail::ou;
using detail::utf8;

namespace {

css::beans::PropertyValue property(const char* name, const css::uno::Any& value)
{
    css::beans::PropertyValue p;
    p.Name = rtl::OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

std::string lowerExtension(const fs::path& path)
{
    // Lower case, so that "Book.XLSX" is treated as ".xlsx".
    return text::toLowerAscii(path.extension().string());
}

const char* saveFilter(const fs::path& path)
{
    // The office picks the format by the name of a filter, not by the extension, so these strings
    // must match its own filter names exactly. A path without an extension ends in the exception
    // too.
    const std::string ext = lowerExtension(path);
    if (ext == ".xls")
        return "MS Excel 97";
    if (ext == ".xlsx")
        return "Calc MS Excel 2007 XML";
    if (ext == ".pdf")
        return "calc_pdf_Export";
    throw OfficeError("Неизвестный формат файла " + path.string() + ": книги сохраняются как .xls или .xlsx");
}

std::string randomSuffix()
{
    // Seeded once for the whole process; later calls continue the same sequence. The result is a
    // number from 0 to 999999999, so callers that need a free name have to check it.
    static std::mt19937_64 engine{std::random_device{}()};
    return std::to_string(engine() % 1000000000ULL);
}

// Stores a copy of the document under a temporary name beside the target and
// renames it into place, so that a failed save leaves the old file or none.
void storeWhole(const detail::WorkbookState& state, const fs::path& target, const char* filter)
{
    detail::requireAlive(*state.session);
    const fs::path absolute = fs::absolute(target);
    std::error_code ec;
    // The office would make missing folders; a wrong path is an error here.
    if (!fs::is_directory(absolute.parent_path(), ec))
        throw OfficeError("Не удалось сохранить " + target.string() + ": нет папки " +
                          absolute.parent_path().string());
    // The temporary file lies in the target's folder because a rename replaces a file in one step
    // only within one file system. For book.xls the name is like ".book.xls.123456.tmp", drawn
    // again while such a file exists.
    fs::path temp;
    do {
        temp = absolute.parent_path() / ("." + absolute.filename().string() + "." + randomSuffix() + ".tmp");
    } while (fs::exists(temp, ec));
    try {
        Reference<css::frame::XStorable> storable(state.document.get(), UNO_QUERY_THROW);
        const css::beans::PropertyValue args[] = {
            property("FilterName", css::uno::Any(rtl::OUString::createFromAscii(filter))),
            property("Overwrite", css::uno::Any(true)),
        };
        // storeToURL() writes a copy and leaves the document's own location as it was, so the
        // temporary name does not stick to the open workbook. The format comes from the filter, so
        // the ".tmp" ending does no harm.
        storable->storeToURL(ou(detail::fileUrl(temp)), css::uno::Sequence<css::beans::PropertyValue>(args, 2));
    } catch (const css::uno::Exception& e) {
        // A failed export may have left a partial file. The result of the removal is ignored, as
        // the error of the export is the one to report.
        fs::remove(temp, ec);
        throw failure("Не удалось сохранить " + target.string(), e);
    }
    fs::rename(temp, absolute, ec);
    if (ec) {
        fs::remove(temp, ec);
        throw OfficeError("Не удалось сохранить " + target.string() + ": " + ec.message());
    }
}

// Copies shown to the user stay until the user's office has read them; the
// folder keeps them a day.
fs::path showFolder()
{
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec)
        temp = "/tmp";
    // The user id in the name gives each user a separate folder. The result of mkdir is not looked
    // at, because a folder from an earlier call is fine; the check below covers both cases.
    const fs::path folder = temp / ("quorin-show-" + std::to_string(::getuid()));
    ::mkdir(folder.c_str(), 0700);
    struct stat info {};
    // lstat() does not follow links, so a symbolic link under this name is refused, as is a folder
    // of another user.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        throw OfficeError("Папка " + folder.string() + " недоступна");
    const auto dayAgo = fs::file_time_type::clock::now() - std::chrono::hours(24);
    // Old copies are removed on the way, and failures here do not stop the new copy from being
    // shown.
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec) && entry.last_write_time(ec) < dayAgo)
            fs::remove(entry.path(), ec);
    return folder;
}

Sheet makeSheet(const detail::WorkbookState& state, const Reference<css::sheet::XSpreadsheet>& sheet)
{
    // Each call makes a new state with an empty date format cache; only copies of the returned
    // Sheet share it.
    auto sheetState = std::make_shared<detail::SheetState>();
    sheetState->session = state.session;
    sheetState->document = state.document;
    // The handle takes a count of its own, so the temporary reference may let go at the end of the
    // statement.
    sheetState->sheet = detail::UnoHandle(Reference<css::uno::XInterface>(sheet, UNO_QUERY).get());
    return Sheet(std::move(sheetState));
}

const detail::WorkbookState& live(const std::unique_ptr<detail::WorkbookState>& state)
{
    // The state is null after a move, the document after close(); the state has to be tested
    // first.
    if (!state || !state->document)
        throw OfficeError("Книга уже закрыта");
    detail::requireAlive(*state->session);
    return *state;
}

} // namespace

Workbook::Workbook(std::unique_ptr<detail::WorkbookState> state) : state_(std::move(state)) {}

Workbook::~Workbook()
{
    close();
}

// A moved-from workbook has a null state, which close(), path() and live() allow for.
Workbook::Workbook(Workbook&&) noexcept = default;

Workbook& Workbook::operator=(Workbook&& other) noexcept
{
    // The workbook held so far is closed first, or its document would stay open without an owner.
    // Without the self test, assigning a workbook to itself would close it.
    if (this != &other) {
        close();
        state_ = std::move(other.state_);
    }
    return *this;
}

int Workbook::sheetCount() const
{
    const auto& state = live(state_);
    try {
        Reference<css::sheet::XSpreadsheetDocument> document(state.document.get(), UNO_QUERY_THROW);
        Reference<css::container::XIndexAccess> sheets(document->getSheets(), UNO_QUERY_THROW);
        return sheets->getCount();
    } catch (const css::uno::Exception& e) {
        throw failure("Не удалось прочитать листы книги", e);
    }
}

Sheet Workbook::sheet(int index) const
{
    const auto& state = live(state_);
    try {
        Reference<css::sheet::XSpreadsheetDocument> document(state.document.get(), UNO_QUERY_THROW);
        Reference<css::container::XIndexAccess> sheets(document->getSheets(), UNO_QUERY_THROW);
        // Indexes count from 0 but the message from 1: index 3 in a workbook of three sheets is
        // reported as sheet 4.
        if (index < 0 || index >= sheets->getCount())
            throw OfficeError("В книге нет листа номер " + std::to_string(index + 1));
        return makeSheet(state, Reference<css::sheet::XSpreadsheet>(sheets->getByIndex(index), UNO_QUERY_THROW));
    } catch (const css::uno::Exception& e) {
        throw failure("Не удалось получить лист книги", e);
    }
}

Sheet Workbook::sheet(std::string_view name) const
{
    const auto& state = live(state_);
    try {
        Reference<css::sheet::XSpreadsheetDocument> document(state.document.get(), UNO_QUERY_THROW);
        Reference<css::container::XNameAccess> sheets(document->getSheets(), UNO_QUERY_THROW);
        // Asked beforehand, so that a missing name gets a message of its own and not the general
        // one below.
        if (!sheets->hasByName(ou(name)))
            throw OfficeError("В книге нет листа \"" + std::string(name) + "\"");
        return makeSheet(state, Reference<css::sheet::XSpreadsheet>(sheets->getByName(ou(name)), UNO_QUERY_THROW));
    } catch (const css::uno::Exception& e) {
        throw failure("Не удалось получить лист книги", e);
    }
}

Sheet Workbook::activeSheet() const
{
    const auto& state = live(state_);
    try {
        Reference<css::frame::XModel> model(state.document.get(), UNO_QUERY_THROW);
        // A query that may fail without throwing: a document with no spreadsheet view has no
        // active sheet, and its first sheet is given instead.
        Reference<css::sheet::XSpreadsheetView> view(model->getCurrentController(), UNO_QUERY);
        if (!view.is())
            return sheet(0);
        return makeSheet(state, view->getActiveSheet());
    } catch (const css::uno::Exception& e) {
        throw failure("Не удалось получить активный лист книги", e);
    }
}

const fs::path& Workbook::path() const
{
    static const fs::path none;
    // close() keeps the state, so the path can still be read afterwards; only a moved-from
    // workbook gives the empty one.
    return state_ ? state_->path : none;
}

void Workbook::save()
{
    const auto& state = live(state_);
    if (state.path.empty())
        throw OfficeError("У новой книги нет файла: её нужно сохранить под именем");
    if (state.readOnly)
        throw OfficeError("Книга " + state.path.string() + " открыта только для чтения");
    // The filter follows the extension of the file, so a workbook opened from a format unknown to
    // saveFilter() is refused here and needs saveAs().
    storeWhole(state, state.path, saveFilter(state.path));
}

void Workbook::saveAs(const fs::path& path)
{
    const auto& state = live(state_);
    const char* filter = saveFilter(path);
    // saveFilter() accepts .pdf, but a workbook cannot go on living in such a file, so it is
    // turned away here; exportPdf() is the way to one.
    if (lowerExtension(path) == ".pdf")
        throw OfficeError("Книга сохраняется как .xls или .xlsx, а не " + path.string());
    storeWhole(state, path, filter);
    // Changed only after the file is in place: when storeWhole() throws, the workbook keeps its
    // old path and its read-only mark. Later calls of save() go to the new file.
    state_->path = path;
    state_->readOnly = false;
}

void Workbook::exportPdf(const fs::path& path)
{
    // The path of the workbook stays as it is, and the extension given is not checked.
    storeWhole(live(state_), path, "calc_pdf_Export");
}

void Workbook::print(const std::string& printer)
{
    const auto& state = live(state_);
    try {
        Reference<css::view::XPrintable> printable(state.document.get(), UNO_QUERY_THROW);
        // An empty name leaves the document's current printer. Otherwise the printer has to be set
        // before the print call, which takes none here.
        if (!printer.empty()) {
            const css::beans::PropertyValue name[] = {property("Name", css::uno::Any(ou(printer)))};
            printable->setPrinter(css::uno::Sequence<css::beans::PropertyValue>(name, 1));
        }
        // Without Wait the office prints in the background and the call returns early, so a
        // close() right after it could meet an unfinished job.
        const css::beans::PropertyValue args[] = {property("Wait", css::uno::Any(true))};
        printable->print(css::uno::Sequence<css::beans::PropertyValue>(args, 1));
    } catch (const css::uno::Exception& e) {
        throw failure("Не удалось напечатать книгу", e);
    }
}

void Workbook::printToFile(const fs::path& path)
{
    const auto& state = live(state_);
    try {
        Reference<css::view::XPrintable> printable(state.document.get(), UNO_QUERY_THROW);
        const css::beans::PropertyValue args[] = {
            property("FileName", css::uno::Any(ou(detail::fileUrl(path)))),
            property("Wait", css::uno::Any(true)),
        };
        // The office writes to the path directly, without the temporary file of storeWhole().
        printable->print(css::uno::Sequence<css::beans::PropertyValue>(args, 2));
    } catch (const css::uno::Exception& e) {
        throw failure("Не удалось напечатать книгу в файл " + path.string(), e);
    }
}

void Workbook::show()
{
    const auto& state = live(state_);
    // An .xlsx copy holds no macro code, so nothing of the workbook runs in
    // the user's office whatever its macro settings are; "-n" opens it as an
    // untitled document, as a workbook made from a template.
    const fs::path copy = showFolder() / ("book-" + std::to_string(::getpid()) + "-" + randomSuffix() + ".xlsx");
    storeWhole(state, copy, "Calc MS Excel 2007 XML");
    try {
        // Once launched, the viewer needs the copy, so it stays until a later showFolder() finds
        // it older than a day. If the launch fails, nobody will read it and it is removed at once.
        detail::launchDetached(state.session->viewer, {"-n", copy.string()});
    } catch (...) {
        std::error_code ec;
        fs::remove(copy, ec);
        throw;
    }
}

void Workbook::close() noexcept
{
    // Makes a second call harmless, such as the one from the destructor after an explicit close().
    if (!state_ || !state_->document)
        return;
    // With the office gone there is nothing to call, but the bookkeeping below is still done.
    if (state_->session->alive) {
        try {
            // close(true) may be vetoed with an exception, and the document is then disposed of
            // directly. That can throw as well, hence the inner catch: an exception leaving this
            // noexcept method would end the program.
            Reference<css::util::XCloseable> closeable(state_->document.get(), UNO_QUERY);
            if (closeable.is())
                closeable->close(true);
        } catch (...) {
            try {
                Reference<css::lang::XComponent> component(state_->document.get(), UNO_QUERY);
                if (component.is())
                    component->dispose();
            } catch (...) {
            }
        }
    }
    // The session finds its entry by this handle, so it must be forgotten before the handle is
    // emptied.
    state_->session->forget(state_->document);
    state_->document.reset();
}

bool Workbook::isOpen() const
{
    // Reads only local state and the session's flag; no call goes to the office.
    return state_ && state_->document && state_->session->alive;
}

} // namespace quorin::office
