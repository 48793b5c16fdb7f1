#include "reception/CasesToMend.h"

#include "common/ErrorTable.h"
#include "common/TextUtils.h"

namespace quorin::reception {

void writeCasesToMend(ActFile& act, const std::string& title, const std::vector<db::Row>& rows,
                      const std::function<std::string(const db::Row&)>& caseText,
                      const std::function<std::string(const db::Row&)>& stayText)
{
    if (rows.empty())
        return;
    act.writeLine(title);
    const auto head = common::errorTableHead();
    act.writeLines(head);
    for (std::size_t i = 0; i < rows.size();) {
        const db::Row& c = rows[i];
        const std::int64_t idIll = c["ID_ILL"].toInt();
        std::string message = caseText(c);
        for (; i < rows.size() && rows[i]["ID_ILL"].toInt() == idIll; ++i)
            message += stayText(rows[i]);
        // Each stay's text ends with the blank that parts it from the next;
        // the last one's would wrap onto an empty row of its own.
        act.writeLines(common::errorTableRows(common::trimText(c["NOMIB"].textOr("")),
                                              common::trimText(c["FAMILY"].textOr("")), "", common::trimText(message)));
    }
    act.writeLine(head.front()); // the table's rule under its last row
}

} // namespace quorin::reception
