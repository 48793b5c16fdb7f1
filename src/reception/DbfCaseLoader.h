#pragma once

#include "common/KeptAnswers.h"
#include "common/RunRequest.h"
#include "costing/TreatmentDays.h"
#include "exchange/CodeOnDay.h"
#include "platform/db/Statement.h"
#include "platform/dbf/LocalSql.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace quorin::reception {

// Loads the cases of a DBF package into one registry of the expertise
// database: a case's STACION row, its ward stays with their diagnoses, its
// operations, representatives, medical services and oncology data. The
// statements are prepared once for the whole package.
class DbfCaseLoader {
public:
    DbfCaseLoader(db::Transaction& expertise, dbf::LocalSql& package, const common::RunRequest& request,
                  std::int32_t repn);
    ~DbfCaseLoader();
    DbfCaseLoader(const DbfCaseLoader&) = delete;
    DbfCaseLoader& operator=(const DbfCaseLoader&) = delete;

    // Loads one selected stacion.dbf row; returns the new case's ID_ILL.
    // `documentSuspect` tells whether its identity document breaks the
    // document-format rule.
    std::int32_t loadCase(const db::Row& stacion, bool& documentSuspect);

    // The doctor's EMP_ID for a name as the package writes it; empty when no
    // doctor matches.
    std::string doctorId(const std::string& name);

private:
    void insertCase(const db::Row& s, std::int32_t idIll, std::optional<std::int64_t> mtlCnt);
    void insertStay(const db::Row& m, std::int32_t idIll, std::optional<DateTime> outStac);
    void insertOperations(std::int64_t id, std::int32_t idIll);
    void insertParents(std::int64_t id, std::int32_t idIll);
    void insertServices(std::int64_t id, std::int32_t idIll);
    void insertOncology(std::int64_t id, std::int32_t idIll);
    void insertTreatments(const db::Value& packageOnco, std::int64_t idOnco);
    class PackageRows;
    // The package's rows of a table whose `key` is `value`, in file order;
    // none when the package has no such table.
    const std::vector<db::Row>* packageRows(const char* table, const char* key, const db::Value& value);
    // What a reference table gives a code on the case's discharge day (the
    // bed profile of a PROFILE, the federal outcome and result of an old
    // code), asked once per code and day; NULL without either.
    struct ProfileOnDay {
        std::int64_t profile;
        DateTime outStac;
        auto operator<=>(const ProfileOnDay&) const = default;
        auto parameters() const
        {
            return std::tuple{common::named("profile", profile), common::named("out_stac", outStac)};
        }
    };
    template <typename Question>
    using DayAnswers = common::KeptAnswers<db::Value, Question>;
    template <typename Question>
    db::Value onDay(DayAnswers<Question>& answers, db::Statement& statement, std::optional<std::int64_t> code,
                    std::optional<DateTime> day);

    db::Transaction& expertise_;
    dbf::LocalSql& package_;
    const common::RunRequest& request_;
    std::int32_t repn_;
    costing::HolidayCalendar calendar_;
    std::map<std::int64_t, std::optional<std::int64_t>> prOms_; // LST_KOIKI.OMS by TIP
    std::map<std::string, std::string> doctors_;               // EMP_ID by reduced name
    DayAnswers<ProfileOnDay> bedProfiles_;                      // PROFIL_BED
    DayAnswers<exchange::CodeOnDay> federalOutcomes_;           // ISHOD
    DayAnswers<exchange::CodeOnDay> federalResults_;            // RSLT
    std::string lastStayDiagnosis_;                             // main diagnosis of the case's last stay
    std::unique_ptr<PackageRows> stays_;                       // of mtl.dbf
    std::map<std::string, std::unique_ptr<PackageRows>> packageRows_; // by table, none for a missing one

    struct Statements;
    std::unique_ptr<Statements> q_;
};

} // namespace quorin::reception
