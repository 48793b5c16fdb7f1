/*
 * Starts a LibreOffice process, talks to it over a named pipe through UNO, and opens workbooks in
 * it. The Office constructor launches the process and waits in connect until it answers; open,
 * openAsTemplate and create then all go through load, which checks the document and wraps it in a
 * Workbook. Office and its workbooks share one Session, which holds the process, the desktop, the
 * open documents and the alive flag. quit clears that flag before closing anything, and load
 * refuses to work without it.
 */
#include "platform/office/UnoText.h"
#include "platform/office/Office.h"

#include "platform/office/FileUrl.h"
#include "platform/office/Session.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>

#include <mutex>
#include <set>
#include <thread>

namespace quorin::office {

namespace css = com::sun::star;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

using detail::failure;
using detail::ou;
using detail::utf8;

namespace {

#ifndef QUORIN_LIBREOFFICE_PROGRAM_DIR
// A build can define its own directory. It has to be a string literal, since it is joined to other
// literals below.
#define QUORIN_LIBREOFFICE_PROGRAM_DIR "/usr/lib/libreoffice/program"
#endif

// The UNO runtime of this program, made once and kept to the end: it only
// knows the types and the bridge to talk to office processes.
Reference<css::uno::XComponentContext> localContext()
{
    // The error text is static as well, so each later caller gets the reason of the first failure.
    static std::once_flag once;
    static Reference<css::uno::XComponentContext>* context = nullptr;
    static std::string error;
    // The UNO exception is caught inside the lambda, so call_once counts the run as done and a
    // failed start isn't tried again. An exception leaving the lambda would make the next call
    // repeat it.
    std::call_once(once, [] {
        try {
            // Has to be set before the context is created, because the bootstrap reads it then.
            rtl::Bootstrap::set("URE_BOOTSTRAP", "vnd.sun.star.pathname:" QUORIN_LIBREOFFICE_PROGRAM_DIR
                                                   "/fundamentalrc");
            context = new Reference<css::uno::XComponentContext>(cppu::defaultBootstrap_InitialComponentContext(
                "file://" QUORIN_LIBREOFFICE_PROGRAM_DIR "/unorc"));
        } catch (const css::uno::Exception& e) {
            error = utf8(e.Message);
        }
    });
    if (!context || !context->is())
        throw OfficeUnavailable("Не удалось подготовить связь с LibreOffice: " + error);
    return *context;
}

// Filters whose result is a spreadsheet worth reading; anything else (a text
// file taken as CSV, a picture, a word-processor file) is not a workbook.
const std::set<std::string> workbookFilters = {
    "MS Excel 97",
    "MS Excel 97 Vorlage/Template",
    "MS Excel 95",
    "MS Excel 95 Vorlage/Template",
    "MS Excel 5.0/95",
    "MS Excel 5.0/95 Vorlage/Template",
    "MS Excel 4.0",
    "MS Excel 4.0 Vorlage/Template",
    "MS Excel 2003 XML",
    "Calc MS Excel 2007 XML",
    "Calc MS Excel 2007 XML Template",
    "Calc MS Excel 2007 VBA XML",
    "Calc Office Open XML",
    "Calc Office Open XML Template",
    "calc8",
    "calc8_template",
    "OpenDocument Spreadsheet Flat XML",
    "StarOffice XML (Calc)",
    "calc_StarOffice_XML_Calc_Template",
    "HTML (StarCalc)",
    "calc_HTML_WebQuery",
};

css::beans::PropertyValue property(const char* name, const css::uno::Any& value)
{
    css::beans::PropertyValue p;
    p.Name = rtl::OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

// Meant for error paths and shutdown, where a second exception would hide the first or end the
// program through noexcept. An empty reference or an object without the interface is passed over.
void closeQuietly(const Reference<css::uno::XInterface>& document) noexcept
{
    try {
        Reference<css::util::XCloseable> closeable(document, UNO_QUERY);
        // With true, whoever vetoes the close takes over ownership and has to close the document
        // later. A veto arrives as an exception and leads to dispose below.
        if (closeable.is())
            closeable->close(true);
    } catch (...) {
        try {
            Reference<css::lang::XComponent> component(document, UNO_QUERY);
            if (component.is())
                component->dispose();
        } catch (...) {
        }
    }
}

// The filter name is taken from the arguments the model was loaded with. An empty result, for a
// missing model or name, isn't in workbookFilters, so load refuses the document.
std::string loadFilter(const Reference<css::lang::XComponent>& component)
{
    Reference<css::frame::XModel> model(component, UNO_QUERY);
    if (!model.is())
        return {};
    for (const auto& arg : model->getArgs())
        if (arg.Name == "FilterName")
            return utf8(arg.Value.get<rtl::OUString>());
    return {};
}

// Tries the pipe about every 20 ms until the desktop answers, the process ends or the time runs
// out. The time is checked only after a failed attempt, so there is at least one attempt even with
// a zero timeout, and one slow attempt can overrun it.
void connect(detail::Session& session, std::chrono::milliseconds timeout)
{
    auto& process = *session.process;
    const auto context = localContext();
    const auto resolver = css::bridge::UnoUrlResolver::create(context);
    const auto url = ou("uno:pipe,name=" + process.pipeName() + ";urp;StarOffice.ComponentContext");
    // The steady clock isn't affected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        try {
            Reference<css::uno::XComponentContext> remote(resolver->resolve(url), UNO_QUERY_THROW);
            auto desktop = css::frame::Desktop::create(remote);
            session.desktop = detail::UnoHandle(Reference<css::uno::XInterface>(desktop, UNO_QUERY).get());
            return;
        } catch (const css::connection::NoConnectException&) {
            // not listening yet
        } catch (const css::uno::Exception& e) {
            throw OfficeUnavailable("LibreOffice не отвечает: " + utf8(e.Message));
        }
        // Checked before the deadline, so a process that died is reported with its exit code and
        // output, not as a timeout. Having a status at all is what counts; code 0 is an early exit
        // too.
        if (const auto status = process.exitStatus()) {
            std::string message = "LibreOffice завершился при запуске (код " + std::to_string(*status) + ")";
            if (const auto output = process.outputTail(); !output.empty())
                message += ": " + output;
            throw OfficeUnavailable(message);
        }
        if (std::chrono::steady_clock::now() >= deadline)
            throw OfficeUnavailable("LibreOffice не ответил за " + std::to_string(timeout.count() / 1000) + " с");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Only the first two tie the workbook to its file: load stores the path for them alone. Template
// reads a file but makes a new document from it, and New needs no file.
enum class LoadKind { ReadWrite, ReadOnly, Template, New };

// The checks go from cheap to costly: session, file, then the load itself. Once a document is
// open, the failures handled below close it before they are reported, so it doesn't linger hidden
// in the office.
Workbook load(const std::shared_ptr<detail::Session>& session, const std::filesystem::path& path, LoadKind kind)
{
    // An Office that has been moved from holds no session.
    if (!session)
        throw OfficeError("LibreOffice уже закрыт");
    detail::requireAlive(*session);
    // With an error code these calls don't throw. If file_size fails it returns the largest value,
    // not 0, so the load goes on and reports the problem itself.
    std::error_code ec;
    if (kind != LoadKind::New && !std::filesystem::is_regular_file(path, ec))
        throw OfficeError("Файл не найден: " + path.string());
    // The office takes an empty file for a new document of its kind.
    if (kind != LoadKind::New && std::filesystem::file_size(path, ec) == 0)
        throw OfficeError("Файл " + path.string() + " пуст");

    // Has to come before the load, which is when the office looks for a lock. The other kinds
    // don't write to the file and leave locks alone.
    if (kind == LoadKind::ReadWrite)
        detail::removeStaleOwnLock(std::filesystem::absolute(path));

    // No window is shown, macros in the file don't run and links aren't updated, so opening a
    // workbook doesn't wait for a user's answer on these.
    std::vector<css::beans::PropertyValue> args = {
        property("Hidden", css::uno::Any(true)),
        property("MacroExecutionMode", css::uno::Any(css::document::MacroExecMode::NEVER_EXECUTE)),
        property("UpdateDocMode", css::uno::Any(css::document::UpdateDocMode::NO_UPDATE)),
    };
    if (kind == LoadKind::ReadOnly)
        args.push_back(property("ReadOnly", css::uno::Any(true)));
    // The new document has no location of its own, so storing it can't overwrite the template.
    if (kind == LoadKind::Template)
        args.push_back(property("AsTemplate", css::uno::Any(true)));
    const auto url = kind == LoadKind::New ? ou("private:factory/scalc") : ou(detail::fileUrl(path));

    Reference<css::lang::XComponent> component;
    try {
        Reference<css::frame::XDesktop2> desktop(session->desktop.get(), UNO_QUERY_THROW);
        component = desktop->loadComponentFromURL(
            url, "_blank", 0, css::uno::Sequence<css::beans::PropertyValue>(args.data(), args.size()));
    } catch (const css::uno::Exception& e) {
        throw failure("Не удалось открыть " + path.string(), e);
    }
    // The office answers a file it cannot take (locked, unreadable) with no
    // document rather than an error.
    if (!component.is())
        throw OfficeError("Не удалось открыть " + path.string() + ": файл занят другой программой или не читается");

    // A second try, because from here on there is a document to close. The two errors thrown
    // inside close it themselves first.
    try {
        const Reference<css::uno::XInterface> document(component, UNO_QUERY);
        if (kind != LoadKind::New) {
            const std::string filter = loadFilter(component);
            Reference<css::sheet::XSpreadsheetDocument> spreadsheet(component, UNO_QUERY);
            // The interface alone isn't enough: a text file read as CSV is also a spreadsheet
            // document, and only its filter name gives it away.
            if (!spreadsheet.is() || !workbookFilters.count(filter)) {
                closeQuietly(document);
                throw NotAWorkbook("Файл " + path.string() + " не является книгой Excel" +
                                  (filter.empty() ? std::string() : " (прочитан как \"" + filter + "\")"));
            }
            // The office may open a locked or write-protected file read-only without an error, so
            // a load for writing has to ask.
            Reference<css::frame::XStorable> storable(component, UNO_QUERY);
            if (kind == LoadKind::ReadWrite && storable.is() && storable->isReadonly()) {
                closeQuietly(document);
                throw OfficeError("Книгу " + path.string() +
                                  " нельзя изменить: она открыта другим пользователем или защищена от записи");
            }
        }
        auto state = std::make_unique<detail::WorkbookState>();
        // The shared pointer keeps the Session in memory while a workbook exists, even after its
        // Office is gone; the alive flag then tells the workbook so.
        state->session = session;
        state->document = detail::UnoHandle(document.get());
        if (kind == LoadKind::ReadWrite || kind == LoadKind::ReadOnly)
            state->path = path;
        state->readOnly = kind == LoadKind::ReadOnly;
        // Listed so that quit can close documents that are still open. Session::forget takes an
        // entry out again.
        session->documents.push_back(state->document);
        return Workbook(std::move(state));
    } catch (const css::uno::Exception& e) {
        closeQuietly(Reference<css::uno::XInterface>(component, UNO_QUERY));
        throw failure("Не удалось открыть " + path.string(), e);
    }
}

} // namespace

namespace detail {

void Session::forget(const UnoHandle& document)
{
    // Compares object pointers. This works because load stores the same XInterface pointer in the
    // list and in the workbook's state.
    std::erase_if(documents, [&](const UnoHandle& d) { return d.get() == document.get(); });
}

// Tests only the flag, which is set once connect has succeeded and cleared by quit. A process that
// died on its own isn't noticed here; Office::running asks for that.
void requireAlive(const Session& session)
{
    if (!session.alive)
        throw OfficeError("LibreOffice уже закрыт");
}

} // namespace detail

Office::Office(const OfficeOptions& options) : session_(std::make_shared<detail::Session>())
{
    session_->soffice = detail::findSoffice(options.soffice);
    session_->viewer = options.viewer.empty() ? session_->soffice : options.viewer;
    session_->process.emplace(session_->soffice);
    try {
        // The destructor doesn't run when a constructor throws, so the handler has to release the
        // desktop and stop the process itself, with no waiting time.
        connect(*session_, options.startTimeout);
    } catch (...) {
        session_->desktop.reset();
        session_->process->stop(std::chrono::milliseconds(0));
        throw;
    }
    session_->alive = true;
}

Office::~Office()
{
    quit();
}

// The source is left with an empty session, so its destructor does nothing and the process isn't
// stopped twice.
Office::Office(Office&&) noexcept = default;

Office& Office::operator=(Office&& other) noexcept
{
    if (this != &other) {
        // The office held so far is shut down first; otherwise its process would lose its owner
        // without being told to quit.
        quit();
        session_ = std::move(other.session_);
    }
    return *this;
}

Workbook Office::open(const std::filesystem::path& path, OpenMode mode)
{
    return load(session_, path, mode == OpenMode::ReadOnly ? LoadKind::ReadOnly : LoadKind::ReadWrite);
}

Workbook Office::openAsTemplate(const std::filesystem::path& path)
{
    return load(session_, path, LoadKind::Template);
}

Workbook Office::create()
{
    return load(session_, {}, LoadKind::New);
}

bool Office::running() const
{
    return session_ && session_->alive && !session_->process->exitStatus();
}

// Can be called again: the documents and the desktop are dealt with only while alive is set, and a
// session without a process returns at once.
void Office::quit() noexcept
{
    if (!session_ || !session_->process)
        return;
    if (session_->alive) {
        // Cleared first, so nothing that checks the flag starts new work on documents being
        // closed.
        session_->alive = false;
        // Documents go before terminate, since an open one can make the office refuse to end.
        for (const auto& document : session_->documents)
            closeQuietly(Reference<css::uno::XInterface>(document.get()));
        session_->documents.clear();
        try {
            Reference<css::frame::XDesktop2> desktop(session_->desktop.get(), UNO_QUERY);
            if (desktop.is())
                desktop->terminate();
        } catch (...) {
            // the office may go before its answer does
        }
    }
    session_->desktop.reset();
    // Gives the process up to 3 seconds after terminate. It is outside the block above, so it runs
    // even if terminate failed.
    session_->process->stop(std::chrono::milliseconds(3000));
}

// Gives -1 when there is no process to ask, as after a move.
int Office::processGroup() const
{
    return session_ && session_->process ? session_->process->processGroup() : -1;
}

std::string Office::instanceName() const
{
    return session_ && session_->process ? session_->process->pipeName() : std::string();
}

} // namespace quorin::office
