#pragma once

#include "common/RunRequest.h"
#include "costing/TreatmentDays.h"
#include "platform/db/Row.h"
#include "platform/db/Statement.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::budget {

// The rows of a budget package as the expertise database keeps them: a case
// of stacion.dbf as one STACION row, each of its ward stays of mtl.dbf as one
// MTL row (the database gives the key), and a placeholder stay for a case
// without any. Every value is a bound parameter; the statements and the bed
// profiles are read once for the whole package.
class BudgetRowWriter {
public:
    // mtlHasVidmtl: whether the package's mtl.dbf has the field VIDMTL.
    BudgetRowWriter(db::Transaction& expertise, const common::RunRequest& request, bool mtlHasVidmtl);
    ~BudgetRowWriter();
    BudgetRowWriter(const BudgetRowWriter&) = delete;
    BudgetRowWriter& operator=(const BudgetRowWriter&) = delete;

    // One case of the selection. A SERIA longer than 9 characters after
    // trimming is an error naming the case; nothing is written then.
    void insertCase(const db::Row& stacion, std::int32_t idIll, std::int32_t repn);
    // One ward stay of the case; outStac, the case's discharge, picks the
    // period of the bed profile.
    void insertStay(const db::Row& mtl, std::int32_t idIll, std::int32_t repn, DateTime outStac);
    // The one ward stay of a case that mtl.dbf has none for.
    void insertPlaceholderStay(std::int32_t idIll, std::int32_t repn);

private:
    struct BedProfile {
        double from; // days; open when no start
        double to;
        db::Value oms;
    };
    db::Value prOms(const db::Value& profile, DateTime outStac) const;

    const common::RunRequest& request_;
    bool mtlHasVidmtl_;
    costing::HolidayCalendar calendar_;
    std::map<std::int64_t, std::vector<BedProfile>> bedProfiles_; // LST_KOIKI by TIP, latest period first
    db::Statement stacion_;
    db::Statement mtl_;
    db::Statement placeholder_;
};

// The conversions of a package value into a column of the expertise
// database: a number (empty 0), a number's decimal text for a text column
// ("0" when empty), a text (empty ""), a date (empty 30.12.1899), upper case.
std::int64_t budgetNumber(const db::Value& v);
std::string budgetNumberText(const db::Value& v);
std::string budgetText(const db::Value& v);
DateTime budgetDate(const db::Value& v);
std::string budgetUpper(const db::Value& v);

// The document series right-aligned in 9 characters, trimmed and upper
// case; the policy number's first 16 characters right-aligned in 16.
std::string budgetSeries(std::string_view seria);
std::string budgetPolicyNumber(std::string_view number);

} // namespace quorin::budget
