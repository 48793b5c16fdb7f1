#pragma once

// The parts of the XML registry import and what they share while one half
// is loaded.

#include "common/KeptAnswers.h"
#include "exchange/CodeOnDay.h"
#include "costing/TreatmentDays.h"
#include "exchange/StayOncology.h"
#include "exchange/XmlImport.h"
#include "exchange/XmlNodes.h"
#include "platform/core/DateTime.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/xml/Document.h"

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace quorin::exchange::detail {

// --- reading elements by path ------------------------------------------------

// The elements at a path below `base` ("PACIENT/SMO"): the children of the
// last name under the first element of each name before it.
std::vector<xml::Node> elementsAt(const xml::Node& base, std::string_view path);
// The first of them, or null.
xml::Node firstElementAt(const xml::Node& base, std::string_view path);

// readXmlValue of the first element at the path.
db::Value xmlValue(const xml::Node& base, std::string_view path, XmlValueKind kind, bool orNull = false);

// The trimmed text of the first element at the path; empty when there is none.
std::string xmlText(const xml::Node& base, std::string_view path);

// The text, or Null when it is empty.
db::Value nullIfEmpty(const std::string& text);

// Whether an element is at the path (with or without text).
bool hasElement(const xml::Node& base, std::string_view path);

// A date text of the program ("DD.MM.YYYY" and the like) as a date; nullopt
// for an empty text; XmlValueError naming `element` for any other text.
std::optional<DateTime> dateOfText(const std::string& text, std::string_view element);

// The first element's text through normalizeDateText mode 0, as a date.
std::optional<DateTime> xmlDate(const xml::Node& base, std::string_view path);

// A date required by the import: XmlValueError naming it when it is missing.
DateTime requiredDate(const xml::Node& base, std::string_view path);

// --- the persons of a personal-data file -------------------------------------

struct rPers {
    std::string idPac, fam, im, ot;
    int w = 0;
    DateTime dr; // 01.01.1900 when missing
    std::string mr, dost;
    std::string famP, imP, otP;
    int wP = 0;
    DateTime drP;
    std::string dostP;
    std::string snils, docType, docSer, docNum, docDate, docOrg, okatoG, kladrG, okatoP;
};

// 01.01.1900, the birth date of a person the file gives none.
DateTime noBirthDate();

// Every PERS of the personal-data file's root, in document order.
std::vector<rPers> readPersons(const xml::Node& root);

// The series of an identity document as the import stores it.
std::string documentSeries(const std::string& docType, std::string series);

// --- one half's load ---------------------------------------------------------

using common::KeptAnswers;

// The answers the load keeps for the half, each under the parameters of its
// statement.
struct ReferenceAnswers {
    // The insurer's row by a territory's OKATO, and by the insurer's own code.
    struct Insurer {
        std::string key;
        auto operator<=>(const Insurer&) const = default;
        auto parameters() const { return std::tuple{common::named("key", key)}; }
    };
    KeptAnswers<std::optional<db::Row>, Insurer> insurersByOkato;
    KeptAnswers<std::optional<db::Row>, Insurer> insurersBySmo;
    // The old outcome and result codes by the federal code and the day.
    KeptAnswers<db::Value, CodeOnDay> oldOutcomes;
    KeptAnswers<db::Value, CodeOnDay> oldResults;
    // The bed profile's row by PROFIL, PROFIL_K and the discharge day.
    struct BedProfile {
        std::int64_t profil;
        std::int64_t profilK;
        DateTime out;
        auto operator<=>(const BedProfile&) const = default;
        auto parameters() const
        {
            return std::tuple{common::named("profil", profil), common::named("profil_k", profilK),
                              common::named("out", out)};
        }
    };
    KeptAnswers<std::optional<db::Row>, BedProfile> bedProfiles;
    // The level of care by KOEF_U and the discharge day.
    struct Level {
        double urKoef;
        DateTime outStac;
        auto operator<=>(const Level&) const = default;
        auto parameters() const
        {
            return std::tuple{common::named("ur_koef", urKoef), common::named("out_stac", outStac)};
        }
    };
    KeptAnswers<db::Value, Level> levels;
    // The KSG group of an additional diagnosis by its code, the day and the type.
    struct KsgGroup {
        std::string mkb;
        DateTime out;
        int ts;
        auto operator<=>(const KsgGroup&) const = default;
        auto parameters() const
        {
            return std::tuple{common::named("mkb", mkb), common::named("out", out), common::named("ts", ts)};
        }
    };
    KeptAnswers<std::string, KsgGroup> ksgGroups;
};

// What the parts of one half's load share.
struct HalfLoad {
    HalfLoad(XmlImport& i, PopulationHalf h, std::vector<common::rRepn>& r);

    XmlImport& import;
    PopulationHalf half;
    std::vector<common::rRepn>& registries;
    DateTime periodStart;
    DateTime periodEnd;
    costing::HolidayCalendar calendar;
    db::Statement consiliumInsert;
    OncologyStatements oncology;
    // The sanctions of the half, one transaction of the acts database.
    std::optional<db::Transaction> acts;
    ReferenceAnswers answers;

    // The files being read.
    std::size_t recipient = 0;
    std::string persFileName; // with ".xml"
    std::string caseName;     // without ".xml"
    bool isOncoFile = false;
    common::StacType lastStacType{}; // of the record before
};

// A case being stored and what its ward stays add to.
struct LoadedCase {
    std::int32_t idIll = 0;
    common::rRepn* registry = nullptr;
    std::size_t patient = 0; // index into `patients`
    DateTime outStac;
    bool oncoCase = false;   // of the oncology pair
    xml::Node zsl;
    // The load messages of the record, for the act, and the record's name
    // for the errors of the package.
    std::string* messages = nullptr;
    std::string recordText;
};

// The program's old outcome (ISHOD_FED) and result (RESULT_FED) codes of a
// federal code valid on the date; Null when there is none.
db::Value oldOutcomeCode(HalfLoad& load, std::int64_t code, DateTime date);
db::Value oldResultCode(HalfLoad& load, std::int64_t code, DateTime date);

// The messages of a record end with a carriage return each.
void addMessage(std::string& messages, const std::string& text);

// The engine's reason of a failed insert, on one line, for the act.
std::string insertFailure(const db::DbError& error);

// One ZAP of the case file. A record that cannot be loaded gets its messages;
// an error of the gathering of its values is shown and ends the import
// (common::RunAborted), other errors (a lost connection among them) leave as
// they are.
void loadCaseRecord(HalfLoad& load, const xml::Node& zap, const std::vector<rPers>& persons, std::string& messages);

// One SL of a stored case, numbered nomMtl in date order.
void loadWardStay(HalfLoad& load, LoadedCase& loaded, const xml::Node& sl, int nomMtl);

// Everything stored under the registry numbers, removed and committed.
void removeRegistries(db::Transaction& expertise, const std::vector<std::int32_t>& repns);

} // namespace quorin::exchange::detail
