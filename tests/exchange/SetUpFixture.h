#pragma once

#include "FirebirdDb.h"
#include "TestSupport.h"
#include "ZipBuilder.h"
#include "exchange/ExchangeSetUp.h"
#include "platform/db/Db.h"
#include "platform/text/Codepage.h"
#include "platform/ui/ScriptedUi.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace quorin::test {

// A ward stay of a case file: the case's care condition and what the stay
// is paid as.
struct Stay {
    int uslOk = 1;
    bool vmp = false;  // has VID_HMP
    bool reab = false; // REAB 1
};

// A case file (Windows-1251) with one case per stay.
inline std::string caseFileXml(const std::vector<Stay>& stays, const std::string& code = "17",
                               const std::string& nschet = " 12 ", const std::string& dschet = "2021-03-31")
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<ZL_LIST><ZGLV><VERSION>3.1</VERSION></ZGLV>"
                      "<SCHET><CODE>" + code + "</CODE><NSCHET>" + nschet + "</NSCHET><DSCHET>" + dschet +
                      "</DSCHET><COMENTS>Счёт</COMENTS></SCHET>";
    for (const auto& stay : stays) {
        xml += "<ZAP><Z_SL><USL_OK>" + std::to_string(stay.uslOk) + "</USL_OK><SL>";
        if (stay.vmp)
            xml += "<VID_HMP>09.00.1</VID_HMP>";
        xml += stay.reab ? "<REAB>1</REAB>" : "<REAB>0</REAB>";
        xml += "</SL></Z_SL></ZAP>";
    }
    return text::toCp1251(xml + "</ZL_LIST>");
}

// A package named `zipName` in `folder` that holds the case file of the stays
// and its personal-data file, named after the package, and `extra`.
inline void writePackage(const std::filesystem::path& folder, const std::string& zipName,
                         const std::vector<Stay>& stays, std::vector<ZipItem> extra = {})
{
    const bool repeat = zipName[0] == 'R';
    const char letter = zipName[repeat ? 1 : 0];
    const std::string r = repeat ? "R" : "";
    const std::string rest = zipName.substr(repeat ? 2 : 1, zipName.rfind('.') - (repeat ? 2 : 1));
    const std::string casePrefix = r + letter;
    const std::string persPrefix = r + (letter == 'T' ? "LT" : "L");
    std::vector<ZipItem> items = {
        {casePrefix + rest + ".XML", caseFileXml(stays)},
        {persPrefix + rest + ".XML", text::toCp1251("<?xml version=\"1.0\" encoding=\"windows-1251\"?><PERS_LIST/>")},
    };
    items.insert(items.end(), extra.begin(), extra.end());
    writeZip(folder / zipName, items);
}

// The exchange set-up at an installation, in a registry folder of its own,
// for March 2021, the hospital 7 (MCOD 450001) chosen.
struct SetUpFixture {
    TempDir dir;
    common::RunRequest request;
    common::ExchangeState exchange;
    ui::ScriptedUi ui;
    std::unique_ptr<db::Connection> ibdb;

    explicit SetUpFixture(common::Role role = common::Role::Fund, common::Mode mode = common::Mode::Accept)
    {
        request.role = role;
        request.mode = mode;
        request.month = 3;
        request.yearText = "2021";
        request.folder = (dir.path() / "registry").string();
        request.curLpuId = 7;
        auto columns = std::make_shared<db::Columns>(std::vector<std::string>{"ID", "NAME", "MCOD"});
        request.hospital = db::Row(columns, std::vector<db::Value>{7, " ГБ1 ", "450001"});
        std::filesystem::create_directories(request.folder);
    }

    // An expertise database with the hospitals 7 (450001) and 8 (450002).
    db::Connection& database()
    {
        if (!ibdb) {
            createExpertiseDb(dir / "e.fdb");
            ibdb = db::firebirdConnection({(dir / "e.fdb").string(), "SYSDBA", "", 1});
            ibdb->connect();
            db::Transaction tr(*ibdb);
            for (const auto& [id, name, mcod] : std::vector<std::tuple<int, std::string, std::string>>{
                     {7, "ГБ1 ", "450001"}, {8, "ГБ2", "450002"}}) {
                db::Statement(tr, "insert into lpu (id, name, mcod) values (:id, :name, :mcod)", "t")
                    .set("id", id).set("name", name).set("mcod", mcod).execute();
                db::Statement(tr, "insert into lpu_mcod (lpu_id, mcod) values (:id, :mcod)", "t")
                    .set("id", id).set("mcod", mcod).execute();
            }
            tr.commit();
        }
        return *ibdb;
    }

    std::filesystem::path folder() const { return request.folder; }
    std::filesystem::path temp() const { return folder() / "temp"; }

    void prepare(exchange::ExchangeSetUp mode = exchange::ExchangeSetUp::Reception)
    {
        exchange::prepareExchange(mode, request, exchange, ibdb.get(), ui);
    }

    // What the work folder holds, as "package/file" lines.
    std::vector<std::string> unpacked() const
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(temp()))
            if (!entry.is_directory())
                files.push_back(std::filesystem::relative(entry.path(), temp()).string());
        std::sort(files.begin(), files.end());
        return files;
    }
};

inline ui::FileChoiceAnswer confirmed(int payKind, std::array<bool, 4> stacTypes)
{
    ui::FileChoiceAnswer answer;
    answer.confirmed = true;
    answer.payKind = payKind;
    answer.stacTypes = stacTypes;
    return answer;
}

// The ticks and enabled states of a request as one text: payment kinds,
// then types; "x" ticked, "o" enabled, "-" disabled ("!" ticked but disabled).
inline std::string choiceStates(const ui::FileChoiceRequest& request)
{
    std::string states;
    const auto state = [](const ui::FileChoiceOption& o) {
        return o.checked ? (o.enabled ? 'x' : '!') : o.enabled ? 'o' : '-';
    };
    for (const auto& o : request.payKinds)
        states += state(o);
    states += ' ';
    for (const auto& o : request.stacTypes)
        states += state(o);
    return states;
}

} // namespace quorin::test
