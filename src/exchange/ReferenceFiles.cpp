/*
 * Loads the doctors, departments and drugs lists of a hospital's package from XML into the
 * database. Each list is parsed into rows, and every row is written through a ListWriter, which
 * owns the list's transaction and retries a row that collides with another workstation. A database
 * error that remains is shown in a box and ends that list only; the rows written before it are
 * still committed and the next list is tried. A handled file is copied to the work folder and
 * removed from the package, except a doctors file whose loading stopped on anything but an insert.
 */
#include "exchange/ReferenceFiles.h"

#include "common/TextUtils.h"
#include "exchange/XmlImport.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/os/FileNames.h"
#include "platform/os/Files.h"
#include "platform/ui/Ui.h"
#include "platform/xml/Document.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace quorin::exchange {

namespace {

// Reads the columns sameDoctor compares; a column added to that comparison has to be added here
// too.
constexpr const char* kDoctorLookUp =
    "select md_code, surname, name, patr_name, mcod, spec_code, category_code, birth_dt, start_date\n"
    "from vrachi where emp_id = :emp_id";
constexpr const char* kDoctorInsert =
    "insert into vrachi (emp_id, spec_code, md_code, surname, name, patr_name, birth_dt, start_date, end_date, mcod, "
    "category_code) \n"
    "values (:emp_id, :spec_code, :md_code, :surname, :name, :patr_name, :birth_dt, :start_date, :end_date, :mcod, "
    ":category_code)";
constexpr const char* kDoctorUpdate =
    "update vrachi set end_date = :end_date, spec_code = :spec_code, md_code = :md_code, surname = :surname,\n"
    " name = :name, patr_name = :patr_name, mcod = :mcod, category_code = :category_code, birth_dt = :birth_dt,\n"
    " start_date = :start_date\n"
    "where emp_id = :emp_id";
// The department's row is locked for its profiles, which have no key of their
// own: another workstation adding the same profiles waits for this one.
constexpr const char* kDepartmentLookUp =
    "select from_dt, to_dt, mcod, type, name, address from departament where dep_code = :dep_code with lock";
constexpr const char* kDepartmentInsert =
    "insert into departament (dep_code, name, from_dt, to_dt, mcod, type, address)\n"
    "values (:dep_code, :name, :from_dt, :to_dt, :mcod, :type, :address)";
constexpr const char* kDepartmentUpdate =
    "update departament set name = :name, from_dt = :from_dt, to_dt = :to_dt, mcod = :mcod, type = :type,\n"
    " address = :address\n"
    "where dep_code = :dep_code";
constexpr const char* kProfiles = "select profile from profile_list where dep_code = :dep_code";
constexpr const char* kProfileInsert = "insert into profile_list (profile, dep_code) values (:profile, :dep_code)";
// Left open on purpose: alignProfiles appends one placeholder per profile and the closing
// parenthesis.
constexpr const char* kProfileDelete = "delete from profile_list where dep_code = :dep_code and profile not in (";
// Inserts or overwrites by ID in one statement, so drugs need no look-up and repeating the write
// does no harm.
constexpr const char* kDrugs = "UPDATE OR INSERT INTO SPR_LEKAR_TRN (ID, NAME_RUS, NAME_LATIN, INN_ID)\n"
                               "VALUES (:ID, :NAME_RUS, :NAME_LATIN, :INN_ID)\n"
                               "MATCHING (ID)";

void showError(ui::Ui& ui, const std::string& text)
{
    ui.message("", text, ui::MessageIcon::Error);
}

// The box of an element that could not be loaded: why, its key, its position.
void showElementError(ui::Ui& ui, const ReferenceElementError& error)
{
    showError(ui, error.text + "\n" + error.key + "\n" + std::to_string(error.position));
}

// The document of a package's file, or nothing (and a box) when it does not parse.
std::optional<xml::Document> loadFile(ui::Ui& ui, const fs::path& file)
{
    // Only a parse error is turned into a box; any other exception goes on to the caller.
    try {
        return xml::Document::load(file);
    } catch (const xml::XmlError& e) {
        showError(ui, e.what());
        return std::nullopt;
    }
}

void startProgress(ui::Ui& ui, const std::string& text, std::size_t count)
{
    ui.setProgressText(text);
    ui.setProgressMax(static_cast<int>(count));
    ui.setProgressPosition(0);
}

// The work folder keeps the first copy it gets; the package's file goes.
void keepCopy(const fs::path& file, const fs::path& workFolder, const std::string& copyName)
{
    // A copy already there under this name, in whatever case, is left alone, but the package's
    // file is deleted all the same. Copying comes before deleting, so a copy that throws leaves
    // the original.
    if (!os::findFileCaseInsensitive(workFolder, copyName))
        os::copyFile(file, workFolder / copyName, true);
    os::deleteFile(file);
}

// Commits the run's own transaction, which is separate from the one a list is written in and may
// not be active.
void commit(db::Transaction& tr)
{
    if (tr.active())
        tr.commit();
}

// A list is written in a read-committed transaction of its own and committed
// at its end: workstations that share the database load lists with the same
// rows at the same time, and a row another one has committed is then seen, not
// written twice. An element that meets another workstation's change of the
// same row (a key it has just added, a row it holds) commits what the list has
// written so far, so that nothing is held while it waits, and is tried again
// in the next transaction, where a row that is there by then is found.
class ListWriter {
public:
    // Uses the connection of the run's transaction but not the transaction itself, so the commits
    // between attempts do not touch the run's work.
    explicit ListWriter(db::Transaction& run) : tr_(run.connection(), {db::Isolation::ReadCommitted}) {}

    // The loaders build their statements on this once and go on using them after the commits made
    // between attempts.
    db::Transaction& transaction() { return tr_; }

    // Runs the element's statements; a failure that is no concurrent change
    // (or one that stays) leaves as it is.
    template <class Write>
    void write(Write&& element)
    {
        // The element is run again from its beginning, so it must be repeatable: it either looks
        // up what is stored first or writes with an insert-or-update. With five attempts there are
        // at most four commits in between, and the fifth failure is thrown to the loader.
        for (int attempt = 1;; ++attempt) {
            try {
                element();
                return;
            } catch (const db::DbError& e) {
                // A constraint error counts as concurrent because a key added by another
                // workstation after the look-up shows up as one. A real violation looks the same,
                // so it is retried too and reported only after the last attempt.
                const bool concurrent =
                    e.kind() == db::DbErrorKind::Conflict || e.kind() == db::DbErrorKind::Constraint;
                if (!concurrent || attempt == maxAttempts)
                    throw;
                // Also commits what the failed element had already written, such as a department's
                // row before its profiles; the next attempt finds that row and carries on from it.
                tr_.commit();
            }
        }
    }

    // Called after a list that stopped early as well, which is what keeps the rows written before
    // the failing element.
    void commit()
    {
        if (tr_.active())
            tr_.commit();
    }

private:
    static constexpr int maxAttempts = 5;
    db::Transaction tr_;
};

// A missing date becomes empty text, so two missing dates compare as equal.
std::string dateText(const std::optional<DateTime>& date)
{
    return date ? date->toDateText() : std::string();
}

// Null and empty text become the same, matching the way missing texts of the file are compared.
std::string storedText(const db::Value& value)
{
    return value.isNull() ? std::string() : value.toText();
}

// A stored number as the file's are compared: Null is 0; a text that is no
// number matches none.
std::optional<std::int64_t> storedNumber(const db::Value& value)
{
    if (value.isNull())
        return 0;
    // A column of a number type has no text and is taken directly; a text column is parsed below.
    const std::string* text = value.textIf();
    if (!text)
        return value.toInt();
    std::int64_t number = 0;
    const std::string trimmed = common::trimText(*text);
    const auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), number);
    // The whole trimmed text must be a number: "12 " gives 12, "12a" gives nothing. Empty text
    // gives nothing as well, unlike Null, which counts as 0.
    if (ec != std::errc() || end != trimmed.data() + trimmed.size())
        return std::nullopt;
    return number;
}

// Whether the stored doctor already is what the file says.
bool sameDoctor(const db::Row& stored, const rEmployee& e)
{
    // An end date in the file always leads to an update, because the look-up does not read the
    // stored one to compare. Missing texts count as empty, so a stored Null does not cause a
    // needless write.
    return !e.endDate && storedText(stored["MD_CODE"]) == e.mdCode.value_or("") &&
           storedText(stored["SURNAME"]) == e.surname.value_or("") && storedText(stored["NAME"]) == e.name.value_or("") &&
           storedText(stored["PATR_NAME"]) == e.patrName.value_or("") && storedNumber(stored["MCOD"]) == e.mcodNumber &&
           storedNumber(stored["SPEC_CODE"]) == e.specNumber &&
           storedNumber(stored["CATEGORY_CODE"]) == e.categoryNumber &&
           dateText(stored["BIRTH_DT"].optDate()) == dateText(e.birthDate) &&
           dateText(stored["START_DATE"].optDate()) == dateText(e.startDate);
}

// Created once per list and reused for every doctor, so the three statements are not built anew
// for each row.
struct DoctorStatements {
    explicit DoctorStatements(db::Transaction& tr)
        : lookUp(tr, kDoctorLookUp, "Поиск врача"), insert(tr, kDoctorInsert, "Запись врача"),
          update(tr, kDoctorUpdate, "Обновление врача")
    {
    }
    db::Statement lookUp, insert, update;
};

// Passes missing values on as they are, whereas updateDoctor writes most missing texts as empty
// strings; sameDoctor treats the two alike. Parameters are cleared first so that nothing of the
// previous doctor remains.
void insertDoctor(db::Statement& q, const rEmployee& e)
{
    q.clearParams();
    q.set("emp_id", e.empId)
        .set("spec_code", e.specCode)
        .set("md_code", e.mdCode)
        .set("surname", e.surname)
        .set("name", e.name)
        .set("patr_name", e.patrName)
        .set("birth_dt", e.birthDate)
        .set("start_date", e.startDate)
        .set("end_date", e.endDate)
        .set("mcod", e.mcod)
        .set("category_code", e.categoryCode)
        .execute();
}

// The employee id only selects the row. The specialty, category and dates are passed on even when
// missing, while the names, doctor code and hospital code fall back to empty text.
void updateDoctor(db::Statement& q, const rEmployee& e)
{
    q.clearParams();
    q.set("emp_id", e.empId)
        .set("end_date", e.endDate)
        .set("spec_code", e.specCode)
        .set("md_code", e.mdCode.value_or(""))
        .set("surname", e.surname.value_or(""))
        .set("name", e.name.value_or(""))
        .set("patr_name", e.patrName.value_or(""))
        .set("mcod", e.mcod.value_or(""))
        .set("category_code", e.categoryCode)
        .set("birth_dt", e.birthDate)
        .set("start_date", e.startDate)
        .execute();
}

// Whether the doctors part got through (or ended on an insert, which still
// keeps the file), so that its file is copied and deleted.
bool loadDoctors(const ReferenceFilesArgs& a, ListWriter& writer, const xml::Document& document)
{
    const auto list = readEmployees(document);
    startProgress(a.ui, "Загрузка справочника врачей...", list.elementCount);
    DoctorStatements q(writer.transaction());
    for (std::size_t i = 0; i < list.rows.size(); ++i) {
        const rEmployee& e = list.rows[i];
        // Tells the handler below whether the insert was the statement that failed, since the
        // exception itself does not say.
        bool inserting = false;
        try {
            writer.write([&] {
                // The block may run several times; a failed insert of an earlier attempt must not
                // be blamed for an error in a later look-up or update.
                inserting = false;
                q.lookUp.set("emp_id", e.empId);
                const auto stored = q.lookUp.maybeOne();
                if (!stored) {
                    inserting = true;
                    insertDoctor(q.insert, e);
                    // Reached only when the insert succeeded; after a throw the flag stays true
                    // for the handler.
                    inserting = false;
                } else if (!sameDoctor(*stored, e)) {
                    updateDoctor(q.update, e);
                }
            });
        } catch (const db::DbError& error) {
            // A failed insert ends the list but returns true, so the file still counts as handled.
            // It shows the database's text alone, without key and position.
            if (inserting) {
                showError(a.ui, error.what());
                return true;
            }
            showElementError(a.ui, ReferenceElementError{i, e.empId, error.what()});
            return false;
        } catch (const std::exception& error) {
            showElementError(a.ui, ReferenceElementError{i, e.empId, error.what()});
            return false;
        }
        a.ui.stepProgress();
        // Lets the window react during a long list.
        a.ui.processMessages();
    }
    // An element that could not be read is reported only now, after the rows that were read have
    // been written.
    if (list.error) {
        showElementError(a.ui, *list.error);
        return false;
    }
    return true;
}

// Brings the stored profiles of a department in line with the file's.
void alignProfiles(db::Transaction& tr, db::Statement& stored, db::Statement& insert,
                   std::map<std::size_t, db::Statement>& deletes, const rDepartment& d)
{
    // No profiles in the file means the stored ones are left alone, not deleted; it also avoids an
    // empty "not in ()" list, which is not valid SQL.
    if (d.profiles.empty())
        return;
    // Sets make duplicates harmless. With 1 and 3 stored and 3, 5, 5 in the file, 5 is inserted
    // once, and the delete then keeps 3 and 5 and removes 1.
    std::set<std::int64_t> have;
    for (const auto& row : stored.set("dep_code", d.depCode).all())
        have.insert(row.at(0).toInt());
    const std::set<std::int64_t> listed(d.profiles.begin(), d.profiles.end());
    for (const std::int64_t profile : listed)
        if (!have.count(profile))
            insert.set("profile", profile).set("dep_code", d.depCode).execute();
    // The delete is run only if some stored profile is absent from the file, which spares a
    // statement for departments that are already in line.
    const bool stale = std::any_of(have.begin(), have.end(), [&](std::int64_t p) { return !listed.count(p); });
    if (!stale)
        return;
    // One statement per length of the list, kept for the departments to come.
    auto found = deletes.find(listed.size());
    if (found == deletes.end()) {
        std::string sql = kProfileDelete;
        // For two profiles the text ends in ":p0, :p1" before the parenthesis is added.
        for (std::size_t i = 0; i < listed.size(); ++i)
            sql += (i ? ", :p" : ":p") + std::to_string(i);
        found = deletes.try_emplace(listed.size(), tr, sql + ")", "Удаление профилей отделения").first;
    }
    db::Statement& remove = found->second;
    remove.set("dep_code", d.depCode);
    std::size_t i = 0;
    // The set has exactly as many members as the statement has placeholders, since the statement
    // was chosen by that size; each run therefore sets all of them again.
    for (const std::int64_t profile : listed)
        remove.set("p" + std::to_string(i++), profile);
    remove.execute();
}

// A stored row without one of its dates counts as changed and is written again in full.
bool departmentChanged(const db::Row& stored, const rDepartment& d)
{
    return stored["FROM_DT"].isNull() || stored["TO_DT"].isNull() || storedNumber(stored["MCOD"]) != d.mcod ||
           storedNumber(stored["TYPE"]) != d.type || storedText(stored["NAME"]) != d.name ||
           storedText(stored["ADDRESS"]) != d.address;
}

// Serves both the insert and the update, which works because the two use the same parameter names.
void writeDepartment(db::Statement& q, const rDepartment& d)
{
    q.set("dep_code", d.depCode)
        .set("name", d.name)
        .set("from_dt", d.fromDate)
        .set("to_dt", d.toDate)
        .set("mcod", d.mcod)
        .set("type", d.type)
        .set("address", d.address)
        .execute();
}

// Reports nothing back to its caller, so the departments file is copied and removed even when an
// element failed.
void loadDepartments(const ReferenceFilesArgs& a, ListWriter& writer, const xml::Document& document)
{
    const auto list = readDepartments(document);
    startProgress(a.ui, "Загрузка справочника отделений..", list.elementCount);
    db::Transaction& tr = writer.transaction();
    db::Statement lookUp(tr, kDepartmentLookUp, "Поиск отделения");
    db::Statement insert(tr, kDepartmentInsert, "Запись отделения");
    db::Statement update(tr, kDepartmentUpdate, "Обновление отделения");
    db::Statement profiles(tr, kProfiles, "Профили отделения");
    db::Statement profileInsert(tr, kProfileInsert, "Запись профиля отделения");
    // Lives as long as the list is being loaded, so departments with equally many profiles share
    // one delete statement.
    std::map<std::size_t, db::Statement> profileDeletes;
    for (std::size_t i = 0; i < list.rows.size(); ++i) {
        const rDepartment& d = list.rows[i];
        try {
            writer.write([&] {
                // Comes before the profiles on purpose: the existing row is locked, or a new one
                // inserted, before the profile rows are read and changed.
                const auto stored = lookUp.set("dep_code", d.depCode).maybeOne();
                if (!stored)
                    writeDepartment(insert, d);
                else if (departmentChanged(*stored, d))
                    writeDepartment(update, d);
                // Runs for unchanged departments too, since their profiles may differ while the
                // department's row does not.
                alignProfiles(tr, profiles, profileInsert, profileDeletes, d);
            });
        } catch (const std::exception& error) {
            showElementError(a.ui, ReferenceElementError{i, std::to_string(d.depCode), error.what()});
            return;
        }
        a.ui.stepProgress();
        a.ui.processMessages();
    }
    if (list.error)
        showElementError(a.ui, *list.error);
}

void loadDrugs(const ReferenceFilesArgs& a, ListWriter& writer, const xml::Document& document)
{
    const auto list = readHoldings(document);
    startProgress(a.ui, "Загрузка справочника лекарственных препаратов...", list.elementCount);
    db::Statement drugs(writer.transaction(), kDrugs, "Запись лекарственного препарата");
    for (std::size_t i = 0; i < list.rows.size(); ++i) {
        const rHolding& h = list.rows[i];
        try {
            // A single statement is enough here, and it can be repeated after a conflict without
            // any look-up.
            writer.write([&] {
                drugs.set("ID", h.id)
                    .set("NAME_RUS", h.nameRus)
                    .set("NAME_LATIN", h.nameLatin)
                    .set("INN_ID", h.innId)
                    .execute();
            });
        } catch (const std::exception& error) {
            showElementError(a.ui, ReferenceElementError{i, std::to_string(h.id), error.what()});
            return;
        }
        a.ui.stepProgress();
        a.ui.processMessages();
    }
    if (list.error)
        showElementError(a.ui, *list.error);
}

} // namespace

// Takes the three lists one after another; a file that is absent or does not parse is passed over
// and, in the latter case, stays in the package folder.
void loadReferenceFiles(const ReferenceFilesArgs& a)
{
    // Party number 123 leads to EMP_LIST_123.XML and DEP_LIST_123.XML, in any letter case. Without
    // a sender this throws before anything is loaded.
    const std::string number = std::to_string(a.exchange.senders.at(0).partyNo);
    if (const auto file = os::findFileCaseInsensitive(a.packageFolder, "EMP_LIST_" + number + ".XML")) {
        if (const auto document = loadFile(a.ui, *file)) {
            ListWriter writer(a.expertise);
            const bool keep = loadDoctors(a, writer, *document);
            // The list is committed before its file is copied and deleted, so the source does not
            // disappear while its rows are still uncommitted.
            writer.commit();
            commit(a.expertise);
            if (keep)
                keepCopy(*file, a.workFolder, file->filename().string());
        }
    }
    if (const auto file = os::findFileCaseInsensitive(a.packageFolder, "DEP_LIST_" + number + ".XML")) {
        if (const auto document = loadFile(a.ui, *file)) {
            ListWriter writer(a.expertise);
            loadDepartments(a, writer, *document);
            writer.commit();
            commit(a.expertise);
            keepCopy(*file, a.workFolder, file->filename().string());
        }
    }
    if (const auto file = os::findFileCaseInsensitive(a.packageFolder, "HOLDING.XML")) {
        if (const auto document = loadFile(a.ui, *file)) {
            ListWriter writer(a.expertise);
            loadDrugs(a, writer, *document);
            writer.commit();
            commit(a.expertise);
            // The copy gets this fixed spelling whatever the case of the name found, whereas the
            // other two lists keep the name of their file.
            keepCopy(*file, a.workFolder, "HOLDING.XML");
        }
    }
}

} // namespace quorin::exchange
