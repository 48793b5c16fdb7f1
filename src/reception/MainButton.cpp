#include "reception/MainButton.h"

#include "platform/os/FileNames.h"
#include "platform/ui/Ui.h"
#include "shell/common/DataModule.h"
#include "shell/common/ReportPeriod.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace quorin::reception {
namespace {

constexpr const char* kOptions = "Options";

int yearAsInteger(const std::string& text)
{
    int value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end)
        throw std::invalid_argument("'" + text + "' не является целым числом");
    return value;
}

std::int64_t selectedHospitalId(const shell::MainState& main)
{
    if (const db::Row* row = main.hospitalRow())
        return (*row)["ID"].toInt();
    throw std::runtime_error("Не выбрано ЛПУ: список ЛПУ не открыт.");
}

void saveChoices(ReceptionContext& ctx)
{
    auto& main = ctx.main;
    if (!main.iniFile)
        throw std::runtime_error("Файл настроек quorin.ini не открыт: выбор не может быть сохранён, приём не начат.");
    auto& ini = *main.iniFile;
    ini.writeInteger(kOptions, "PrevLPU", static_cast<int>(selectedHospitalId(main)));
    ini.writeText(kOptions, "PrevPath", main.folder);
    ini.writeInteger(kOptions, "PrevOplat", main.payKindIndex + 1);
    ini.writeInteger(kOptions, "PrevMode", main.mode);
    ini.writeInteger(kOptions, "PrevMonth", main.monthIndex + 1);
    ini.writeInteger(kOptions, "PrevTS", main.stacIndex + 1);
    ini.writeInteger(kOptions, "PrevYear", yearAsInteger(main.yearText));
}

const char* payKindWord(int payKind)
{
    switch (payKind) {
    case 1: return "ОМС";
    case 6: return "ВМП";
    case 7: return "Реабилитация";
    default: return nullptr;
    }
}

const char* stacTypeFolderName(int stacIndex)
{
    static const char* const names[] = {"Стационар", "СтДнПол", "СтДом", "СтДнСт"};
    return stacIndex >= 0 && stacIndex < 4 ? names[stacIndex] : "";
}

void deleteOnechcost(ReceptionContext& ctx, const fs::path& folder)
{
    const fs::path file = folder / "onechcost.dat";
    std::error_code ec;
    if (!fs::exists(file, ec))
        return;
    if (!fs::remove(file, ec) || ec)
        ctx.ui.message("", "Не удалось удалить файл: " + file.string() + "\n" + "код ошибки - " + ec.message());
}

// Copies the DBF package of the registry folder into the two insurer folders
// of the distribution folder; nothing already there is overwritten.
void copyPackageForInsurers(ReceptionContext& ctx, const char* word)
{
    auto& run = ctx.run;
    const fs::path root = ctx.main.folder;
    run.repnsLocalCount = 0;
    run.repnsInogCount = 0;
    std::error_code ec;
    const fs::path distribution = root / "Отчет по стационару";
    fs::create_directories(distribution, ec);
    run.stacTypeFolder = stacTypeFolderName(ctx.main.stacIndex);

    const fs::path kindFolder = root / word;
    deleteOnechcost(ctx, kindFolder);
    for (const char* insurer : {"Орлинта", "Тиберон", "Кварема", "Иногородние"})
        deleteOnechcost(ctx, kindFolder / run.stacTypeFolder / insurer);

    const fs::path typeFolder = distribution / run.stacTypeFolder;
    for (const char* insurer : {"Орлинта", "Кварема"})
        fs::create_directories(typeFolder / insurer, ec);

    for (const char* insurer : {"Орлинта", "Кварема"}) {
        for (const char* name : {"stacion.dbf", "mtl.dbf", "operat.dbf", "parents.dbf", "mtlusl.dbf"}) {
            const auto source = os::findFileCaseInsensitive(root, name);
            if (!source)
                continue;
            // copy_options::none refuses an existing target; a failed copy is not reported.
            fs::copy_file(*source, typeFolder / insurer / name, fs::copy_options::none, ec);
        }
    }
}

} // namespace

void prepareExchangeStart(ReceptionContext& ctx)
{
    auto& run = ctx.run;
    run.repnsLocalCount = 0;
    run.repnsInogCount = 0;
    run.exchangeConfirmed = false;
    run.workDir = (fs::path(ctx.main.folder) / "").string();
    std::error_code ec;
    fs::create_directories(fs::path(run.workDir) / "temp", ec);
}

MainButtonHooks MainButtonHooks::standard()
{
    MainButtonHooks hooks;
    hooks.prepareExchange = [](ReceptionContext& ctx, int) { prepareExchangeStart(ctx); };
    hooks.receiveReport = [](ReceptionContext& ctx) { reception::receiveReport(ctx); };
    hooks.receiveBudgetReport = [](ReceptionContext& ctx) {
        ctx.ui.message("", "Приём бюджетных отчётов в этой версии программы не выполняется.");
    };
    hooks.reopenHospitalList = [] {};
    hooks.decimalSeparator = [] { return std::string(std::localeconv()->decimal_point); };
    return hooks;
}

void bbQuorinClick(ReceptionContext& ctx, const MainButtonHooks& hooks)
{
    auto& run = ctx.run;
    auto& main = ctx.main;

    // 1. What the previous run left behind.
    run.batchRun = false;
    run.repeatRejected = false;
    run.isRepeatRegistry = false;
    run.repeatIndex = 0;
    run.zipKindFound = true;
    run.checkErrors.clear();
    run.xmlExchange = false;

    // 2-3. The choices, then the decimal separator.
    saveChoices(ctx);
    if (hooks.decimalSeparator() != ".") {
        ctx.ui.message("Предупреждение",
                       "Для корректной работы программы необходимо, чтобы системный разделитель целой и дробной части\n"
                       "был равен \"точке\". Установите через \"Панель управления - Язык и региональные стандарты\"",
                       ui::MessageIcon::Warning);
        return;
    }

    // 4-5. Totals, hospital, period, the operation-cost analysis file.
    run.actTotals.reset();
    main.curLpuId = selectedHospitalId(main);
    main.payKind = main.payKindIndex + 1;
    const shell::ReportPeriod period =
        shell::setReportPeriod(main.month(), main.yearText, main.payKind, static_cast<int>(main.curLpuId));
    main.dPS = period.dPS;
    main.dPP = period.dPP;
    if (main.operAnaliz && main.stacIndex == 0) {
        const fs::path file = fs::path(main.folder) / "AnalizOperat.txt";
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        if (!out)
            throw std::runtime_error("Не удалось создать файл " + file.string() + ": " + std::strerror(errno));
        run.analizOperatOn = true;
        run.analizOperatPath = file.string();
    } else {
        run.analizOperatOn = false;
    }

    // 6. The acts database.
    if (ctx.dm.actsDbOn) {
        try {
            if (!ctx.dm.con1())
                throw std::runtime_error("no connection string");
            ctx.dm.con1()->connect();
        } catch (const std::exception&) {
            // The error text may carry the server's words about the login;
            // the box says what to do instead.
            ctx.dm.actsDbOn = false;
            ctx.dm.setActsConnectionString("");
            ctx.ui.message("Ошибка подключения",
                           "Необходимо подключение к базе актов!Проверьте настройки подключения и перезапустите программу",
                           ui::MessageIcon::Warning);
            return;
        }
    }

    // 7. The exchange set-up.
    hooks.prepareExchange(ctx, 0);
    run.sourceFormat = run.xmlExchange ? 2 : 0;

    // 8. A forming run of a DBF package copies it for the insurers.
    if (main.mode == 1) {
        fs::current_path(main.folder);
        if (const char* word = payKindWord(main.payKindIndex + 1); word && !run.xmlExchange)
            copyPackageForInsurers(ctx, word);
    }

    // 9. The central segment for an XML exchange.
    if (run.xmlExchange && ctx.dm.hasCsBasePath() && !(ctx.dm.CS_base() && ctx.dm.CS_base()->connected()))
        ctx.dm.reconnectCsBase();

    // 10. The run of the payment kind (the file-choice dialog may have changed it).
    if (run.exchangeConfirmed || !run.xmlExchange) {
        main.payKind = main.payKindIndex + 1;
        switch (main.payKindIndex) {
        case 0:
        case 5:
        case 6:
            hooks.receiveReport(ctx);
            break;
        case 1:
            hooks.receiveBudgetReport(ctx);
            break;
        default:
            break;
        }
    }

    // 11-13. Tidy up.
    if (ctx.dm.con1() && ctx.dm.con1()->connected())
        ctx.dm.con1()->disconnect();
    if (main.whoDetail != 1 && main.payKindIndex != 2)
        hooks.reopenHospitalList();
    ctx.ui.closeProgress();
}

} // namespace quorin::reception
