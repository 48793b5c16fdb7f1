// A received XML registry file as the program reads it: the exchange set-up's
// reader of the invoice header (SCHET) and of the registries and choices the
// stays offer, and the import's document loader, personal-data reader, and
// every value the case import reads from a record (ZAP), its completed case
// (Z_SL), stays (SL, put in date order as the import does), services, drugs,
// the clinical-group block, sanctions, and each stay's councils, referrals
// and oncology block. The import's database lookups and writes are left out:
// they start where these reads have ended.
#include "FuzzInput.h"

#include "exchange/FileKinds.h"
#include "exchange/SetUpSteps.h"
#include "exchange/StayOncology.h"
#include "exchange/XmlImportDetail.h"
#include "exchange/XmlNodes.h"
#include "exchange/XmlValueError.h"
#include "platform/ui/ScriptedUi.h"
#include "platform/xml/Document.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace {

using namespace quorin;
using exchange::XmlValueKind;
using exchange::detail::xmlDate;
using exchange::detail::xmlText;
using exchange::detail::xmlValue;

struct Read {
    std::string_view path;
    XmlValueKind kind;
};

constexpr Read zapValues[] = {
    {"PACIENT/SMO", XmlValueKind::IntegerOrNull}, {"PACIENT/VPOLIS", XmlValueKind::IntegerOrNull},
    {"PACIENT/VNOV_D", XmlValueKind::IntegerOrNull}, {"PACIENT/INV", XmlValueKind::IntegerOrNull},
    {"PACIENT/ENP", XmlValueKind::Text},          {"PACIENT/MCOD", XmlValueKind::Text},
    {"PACIENT/NOVOR", XmlValueKind::Text},        {"PACIENT/NPOLIS", XmlValueKind::Text},
    {"PACIENT/SPOLIS", XmlValueKind::Text},       {"PR_NOV", XmlValueKind::Integer},
    {"Z_SL/USL_OK", XmlValueKind::Integer},       {"PACIENT/PR_DATE_1", XmlValueKind::DateText},
};
constexpr Read zslValues[] = {
    {"DISE_TIME", XmlValueKind::IntegerOrNull}, {"DOPFOND", XmlValueKind::Integer},
    {"DS0", XmlValueKind::Text},                {"FOR_POM", XmlValueKind::IntegerOrNull},
    {"IDCASE", XmlValueKind::Integer},          {"ISHOD", XmlValueKind::Integer},
    {"KD_Z", XmlValueKind::Integer},            {"NPR_MO", XmlValueKind::IntegerOrNull},
    {"PODR", XmlValueKind::IntegerOrNull},      {"RSLT", XmlValueKind::Integer},
    {"SANK_IT", XmlValueKind::Real},            {"SUMV", XmlValueKind::Money},
    {"VB_P", XmlValueKind::IntegerOrNull},      {"VNOV_M", XmlValueKind::IntegerOrNull},
};
constexpr std::string_view zslDates[] = {"DATE_Z_1", "DATE_Z_2", "DZ", "NPR_DATE", "REF_COST_DATE"};
constexpr Read slValues[] = {
    {"CODE_MES1", XmlValueKind::Text},     {"CURATION", XmlValueKind::Integer}, {"DS0", XmlValueKind::Text},
    {"EXTR", XmlValueKind::Integer},       {"FUNDING", XmlValueKind::Integer},  {"IDDOKT", XmlValueKind::Text},
    {"ISHOD", XmlValueKind::Integer},      {"KD", XmlValueKind::Integer},       {"PODR", XmlValueKind::Integer},
    {"PROFIL", XmlValueKind::Integer},     {"PROFIL_K", XmlValueKind::Integer}, {"QUALITY_MES1", XmlValueKind::Integer},
    {"RSLT", XmlValueKind::Integer},       {"SL_ID", XmlValueKind::Text},       {"SOVM_P", XmlValueKind::Integer},
    {"SUM_M", XmlValueKind::Money},        {"SUM_M_RMIS", XmlValueKind::Money}, {"VR_FIO", XmlValueKind::Text},
    {"KSG_KPG/KOEF_U", XmlValueKind::Real}, {"KSG_KPG/N_KSG", XmlValueKind::Text},
};
constexpr Read uslValues[] = {
    {"CODE_ANEST", XmlValueKind::Integer}, {"CODE_MD", XmlValueKind::Text}, {"KOL_USL", XmlValueKind::Real},
    {"PRVS", XmlValueKind::Integer},       {"SUMV_USL", XmlValueKind::Money}, {"VR_FIO", XmlValueKind::Text},
};
constexpr Read lekarValues[] = {
    {"DOZ/ED", XmlValueKind::Integer}, {"DOZ/VALUE", XmlValueKind::Real}, {"FORMA", XmlValueKind::Integer},
    {"KOL/ED", XmlValueKind::Integer}, {"KOL/VALUE", XmlValueKind::Real}, {"MNN", XmlValueKind::Integer},
    {"TNN", XmlValueKind::Integer},
};
constexpr Read sankValues[] = {{"S_IST", XmlValueKind::Integer}, {"S_OSN", XmlValueKind::Integer}};

// Each value read on its own: a value that does not convert is the import's
// error of that record, and the reads go on.
template <std::size_t N>
void readValues(const xml::Node& base, const Read (&reads)[N])
{
    for (const Read& read : reads) {
        try {
            (void)xmlValue(base, read.path, read.kind);
            (void)xmlText(base, read.path);
        } catch (const exchange::XmlValueError&) {
        }
    }
}

void readDate(const xml::Node& base, std::string_view path)
{
    try {
        (void)xmlDate(base, path);
        (void)exchange::normalizeDateText(xmlText(base, path), 2);
    } catch (const exchange::XmlValueError&) {
    }
}

void readStay(const xml::Node& sl)
{
    readValues(sl, slValues);
    readDate(sl, "DATE_1");
    readDate(sl, "DATE_2");
    for (const auto& usl : sl.children("USL")) {
        readValues(usl, uslValues);
        readDate(usl, "DATE_IN");
        readDate(usl, "DATE_OUT");
    }
    for (const auto& lekar : sl.children("LEKAR")) {
        readValues(lekar, lekarValues);
        readDate(lekar, "DATE_1");
        readDate(lekar, "DATE_2");
    }
    (void)exchange::nodeHasText(sl);
    try {
        (void)exchange::readStayOncology(sl);
    } catch (const exchange::XmlValueError&) {
    }
}

void readRecord(const xml::Node& zap)
{
    readValues(zap, zapValues);
    const xml::Node zsl = zap.child("Z_SL");
    if (!zsl)
        return;
    readValues(zsl, zslValues);
    for (std::string_view date : zslDates)
        readDate(zsl, date);
    for (const auto& sank : zsl.children("SANK"))
        readValues(sank, sankValues);
    auto stays = zsl.children("SL");
    try {
        exchange::sortSlByDate(stays);
    } catch (const exchange::XmlValueError&) {
    }
    for (const auto& sl : stays)
        readStay(sl);
}

// The set-up reads the header of a case file of each kind, for each half; a
// header without its code or date is the error of that file.
void readHeader(const std::filesystem::path& file)
{
    for (const bool inog : {false, true}) {
        for (const char letter : {'H', 'T', 'B'}) {
            common::RunRequest request;
            request.payKind = *exchange::payKindOfLetter(letter); // the stays are read for the chosen kind
            common::ExchangeState exchange;
            ui::ScriptedUi ui;
            exchange::detail::SetUp setUp(exchange::ExchangeSetUp::Reception, request, exchange, nullptr, ui, {});
            common::rFile fileSet;
            try {
                exchange::detail::readSchetHeader(setUp, file, fileSet, inog, letter);
            } catch (const std::runtime_error&) {
                return; // xml::XmlError, or a header the set-up refuses
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path folder = fuzz::freshFolder("xml");
    readHeader(fuzz::writeInput(folder, "HM370001S45001_21031.xml", data, size));
    try {
        const auto document =
            xml::Document::parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.xml");
        const xml::Node root = document.root();
        if (!root)
            return 0;
        (void)xmlText(root, "ZGLV/FILENAME1");
        try {
            (void)exchange::detail::readPersons(root);
        } catch (const exchange::XmlValueError&) {
        }
        for (const auto& zap : root.children("ZAP"))
            readRecord(zap);
    } catch (const xml::XmlError&) {
    }
    return 0;
}
