#pragma once

#include "ZipBuilder.h"
#include "platform/text/Codepage.h"
#include "platform/ui/Ui.h"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

// Exchange packages as the parties send them, for the tests of the exchange
// set-up and of the runs that start from it.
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

// The file-choice dialog confirmed with a payment kind (its position) and types.
inline ui::FileChoiceAnswer confirmed(int payKind, std::array<bool, 4> stacTypes)
{
    ui::FileChoiceAnswer answer;
    answer.confirmed = true;
    answer.payKind = payKind;
    answer.stacTypes = stacTypes;
    return answer;
}

} // namespace quorin::test
