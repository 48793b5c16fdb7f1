/*
 * Drives the act viewer through simulated button clicks and checks what it shows, copies and
 * prints. A test writes Windows-1251 files into its own temporary directory, opens one with show
 * or present, and queues the answers of the expected dialogs on ui before the action that raises
 * them. Afterwards verify settles the script, and the recorded requests and the bytes on disk are
 * compared with the expected ones. The window is opened non-modal throughout, so the test can go
 * on to click in it.
 */
#include "shell/forms/TfmUnCorr.h"

#include "TestSupport.h"
#include "platform/text/Codepage.h"
#include "platform/ui/ScriptedUi.h"

#include <QImage>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using quorin::shell::TfmUnCorr;
using quorin::test::TempDir;
using quorin::test::readFile;
using quorin::test::writeFile;
using namespace quorin::ui;

namespace {

// An act as the runs write it: Windows-1251, lines ended by CR LF.
const std::string actText = "Акт первичного технологического контроля\n"
                            "\n"
                            "ЛПУ: ГБУЗ \"Городская больница №1\".\n"
                            "---------------------------------\n"
                            "|  № ист.бол.|   Сумма, руб.|\n"
                            "|      12345/ё|      1500.50|\n"
                            "---------------------------------\n"
                            "Подпись экономиста:";

// Turns the UTF-8 test text into file bytes: a CR goes before each LF of the text, one closing LF
// is added after the loop, and the whole is then converted. "a\nb" becomes "a\r\nb\n". Going byte
// by byte works on UTF-8 because the byte of a line feed never occurs inside a longer character.
std::string onDisk(const std::string& utf8)
{
    std::string crlf;
    for (char ch : utf8) {
        if (ch == '\n')
            crlf += '\r';
        crlf += ch;
    }
    return quorin::text::toCp1251(crlf + "\n");
}

// The order of the members matters: viewer is built with ui, so ui must be declared before it and
// is destroyed after it. Each test gets a fresh set of all three.
class ActViewer : public ::testing::Test {
protected:
    // Finds a button by its Qt object name. It throws instead of returning null, so a renamed
    // button fails the test with its name and no null pointer reaches mouseClick.
    QPushButton* button(const char* name)
    {
        auto* found = viewer.findChild<QPushButton*>(name);
        if (!found)
            throw std::runtime_error(std::string("no button ") + name);
        return found;
    }
    // By default no archive is asked for and folder is empty, which makes the save dialog start in
    // the act's own directory.
    void show(const std::filesystem::path& path, bool saveAsRar = false, std::string folder = {})
    {
        viewer.present({.path = path.string(), .modal = false, .saveAsRar = saveAsRar, .folder = std::move(folder)});
    }
    // The click is handled before mouseClick returns, so the answer of the save dialog has to be
    // queued before this call.
    void clickSave() { QTest::mouseClick(button("save_bt"), Qt::LeftButton); }

    TempDir dir;
    ScriptedUi ui;
    TfmUnCorr viewer{ui};
};

} // namespace

TEST_F(ActViewer, ShowsAWindows1251ActAsText)
{
    const auto act = dir / "Кр0503_0905.txt";
    writeFile(act, onDisk(actText));
    show(act);
    EXPECT_TRUE(viewer.isVisible());
    EXPECT_EQ(viewer.windowTitle(), "Обнаружены некорректные записи");
    // onDisk ended the file with a line feed that actText lacks, so equality also means that the
    // final line end is not shown as an extra empty line.
    EXPECT_EQ(viewer.re->toPlainText().toStdString(), actText);
    EXPECT_EQ(viewer.re->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_FALSE(viewer.join_act_bt->isVisible());
    ui.verify();

    // A picture of the window, to look at when the layout changes.
    const QImage picture = viewer.grab().toImage();
    EXPECT_GE(picture.width(), 700);
    const auto pictureFile = dir / "fmUnCorr.png";
    EXPECT_TRUE(picture.save(QString::fromStdString(pictureFile.string())));
    EXPECT_GT(std::filesystem::file_size(pictureFile), 0u);
    // An unset variable and an empty one both skip the extra copy. The check above already covers
    // saving, so the result here is ignored.
    if (const char* keep = std::getenv("QUORIN_SHOT_DIR"); keep && *keep)
        picture.save(QString::fromStdString((std::filesystem::path(keep) / "fmUnCorr.png").string()));
}

TEST_F(ActViewer, AMissingActIsReportedWithItsPathAndTheViewerOpensEmpty)
{
    const auto act = dir / "Кр0503_0905.txt";
    writeFile(act, onDisk(actText));
    // A readable act comes first, so that the empty text at the end proves the old act was cleared
    // and not merely that nothing was ever loaded.
    show(act);
    const auto missing = dir / "нет" / "Кр0503_0906.txt";
    ui.expectMessage(missing.string());
    show(missing);
    ui.verify();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].request.caption, "Ошибка открытия файла.");
    // expectMessage also accepts a part of the text, as the failed copy test uses it; here the
    // path must be the whole text.
    EXPECT_EQ(ui.messages()[0].request.text, missing.string());
    EXPECT_EQ(ui.messages()[0].request.icon, MessageIcon::Error);
    EXPECT_TRUE(viewer.re->toPlainText().isEmpty());
    EXPECT_TRUE(viewer.isVisible());
}

TEST_F(ActViewer, SavesACopyOfTheActOverAnExistingFile)
{
    const auto act = dir / "Кр0503_0905.txt";
    writeFile(act, onDisk(actText));
    const auto target = dir / "копия.txt";
    // The old content tells the two saves apart: it must survive the cancelled dialog and be gone
    // after the confirmed one.
    writeFile(target, "old");
    show(act);

    ui.expectSaveFile(std::nullopt); // cancelled: nothing happens
    clickSave();
    EXPECT_EQ(readFile(target), "old");

    ui.expectSaveFile(target.string());
    clickSave();
    ui.verify();
    EXPECT_EQ(readFile(target), onDisk(actText)); // the bytes of the file, not the shown text
    // The cancelled dialog is recorded too, so the confirmed save is request 1, not 0.
    ASSERT_EQ(ui.saveRequests().size(), 2u);
    EXPECT_EQ(ui.saveRequests()[1].fileName, "Кр0503_0905.txt");
    EXPECT_EQ(ui.saveRequests()[1].filter, "Текстовые файлы (*.txt)");
    EXPECT_EQ(ui.saveRequests()[1].defaultSuffix, "");
    EXPECT_EQ(ui.saveRequests()[1].directory, dir.path().string()); // no folder asked: the act's own
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().extension(), ".txt") << entry.path(); // no temporary left behind
}

// A run's act may lie in its work folder while it is shown: the dialog opens
// in the registry folder the run names.
TEST_F(ActViewer, TheSaveDialogOpensInTheFolderOfTheRequest)
{
    const auto registry = dir / "03_2024" / "GB1";
    // The act lies one level below the registry folder, so its own directory and the requested one
    // differ and the test can tell which one the dialog used.
    const auto act = registry / "temp" / "ОМС_0503_0905.txt";
    std::filesystem::create_directories(act.parent_path());
    writeFile(act, onDisk(actText));
    show(act, false, registry.string());
    ui.expectSaveFile(std::nullopt);
    clickSave();
    ui.verify();
    ASSERT_EQ(ui.saveRequests().size(), 1u);
    EXPECT_EQ(ui.saveRequests()[0].directory, registry.string());
    EXPECT_EQ(ui.saveRequests()[0].fileName, "ОМС_0503_0905.txt");
}

TEST_F(ActViewer, SavesTheArchiveOfAProtocolOnceThenTheTextAgain)
{
    const auto protocol = dir / "Инг_15122026101500.txt";
    writeFile(protocol, onDisk("Проверка отчета по иногородним"));
    // The length 7 is given because the literal ends in a zero byte: built from the bare pointer,
    // the string would stop before it and hold 6 bytes. The archive shares the protocol's name
    // except for the extension, which is how the viewer finds it.
    writeFile(dir / "Инг_15122026101500.rar", std::string("Rar!\x1a\x07\x00", 7) + "packed");
    std::filesystem::create_directory(dir / "out");
    show(protocol, true);

    ui.expectSaveFile((dir / "out" / "ошибки.rar").string());
    clickSave();
    EXPECT_EQ(readFile(dir / "out" / "ошибки.rar"), std::string("Rar!\x1a\x07\x00", 7) + "packed");

    // The same button now offers the text: the saved archive has used up the request for it.
    ui.expectSaveFile((dir / "out" / "ошибки.txt").string());
    clickSave();
    EXPECT_EQ(readFile(dir / "out" / "ошибки.txt"), onDisk("Проверка отчета по иногородним"));
    ui.verify();

    ASSERT_EQ(ui.saveRequests().size(), 2u);
    EXPECT_EQ(ui.saveRequests()[0].fileName, "Инг_15122026101500.rar");
    EXPECT_EQ(ui.saveRequests()[0].filter, "Архивы RAR (*.rar)");
    EXPECT_EQ(ui.saveRequests()[0].defaultSuffix, "rar");
    EXPECT_EQ(ui.saveRequests()[1].fileName, "Инг_15122026101500.txt");
    EXPECT_EQ(ui.saveRequests()[1].filter, "Текстовые файлы (*.txt)");
}

TEST_F(ActViewer, TheArchiveFlagDoesNotCarryOverToTheNextAct)
{
    const auto protocol = dir / "Инг_15122026101500.txt";
    writeFile(protocol, onDisk("Проверка отчета по иногородним"));
    const auto act = dir / "Кр0503_0905.txt";
    writeFile(act, onDisk(actText));
    show(protocol, true);
    // Closing leaves the archive request unspent, so the next present has to reset it. Were it
    // kept, the dialog would offer a name ending in .rar.
    viewer.close(); // closed without saving
    show(act);
    ui.expectSaveFile(std::nullopt);
    clickSave();
    ui.verify();
    EXPECT_EQ(ui.saveRequests()[0].fileName, "Кр0503_0905.txt");
}

TEST_F(ActViewer, AFailedCopyIsReportedAndLeavesTheTargetAsItWas)
{
    const auto protocol = dir / "Инг_15122026101500.txt";
    writeFile(protocol, onDisk("Проверка отчета по иногородним"));
    const auto existing = dir / "ошибки.rar";
    writeFile(existing, "earlier archive");
    show(protocol, true); // the archiver made no archive

    // The dialog is answered first and the message follows from the failed copy. This message must
    // name the missing source, the one further down the target whose folder does not exist.
    ui.expectSaveFile(existing.string()).expectMessage("Инг_15122026101500.rar");
    clickSave();
    EXPECT_EQ(readFile(existing), "earlier archive");

    const auto noFolder = dir / "нет папки" / "акт.txt";
    ui.expectSaveFile(noFolder.string()).expectMessage(noFolder.string());
    clickSave();
    ui.verify();
    EXPECT_FALSE(std::filesystem::exists(noFolder));
    ASSERT_EQ(ui.messages().size(), 2u);
    for (const auto& shown : ui.messages()) {
        EXPECT_EQ(shown.request.icon, MessageIcon::Error);
        // rfind with position 0 can match only at the very start, so a result of 0 means the text
        // begins with this prefix.
        EXPECT_EQ(shown.request.text.rfind("Не удалось скопировать файл ", 0), 0u) << shown.request.text;
    }
}

// A file that the registries' look-up cannot clear might be a registry's
// act: the save says why and leaves it as it was.
TEST_F(ActViewer, AFileTheRegistriesCannotBeAskedAboutIsNotReplaced)
{
    const auto act = dir / "Кр0503_0905.txt";
    writeFile(act, onDisk(actText));
    const auto target = dir / "ОМС_0503_0905.txt";
    writeFile(target, "earlier act");
    // The look-up throws for the target alone; for another path it returns an empty list, meaning
    // that no registry claims the file.
    viewer.setRegistryActs([&](const std::filesystem::path& file) -> std::vector<std::int32_t> {
        if (file == target)
            throw std::runtime_error("нет связи с базой экспертизы");
        return {};
    });
    show(act);
    // The message joins the text of the exception with the statement that the file was not
    // replaced.
    ui.expectSaveFile(target.string()).expectMessage("нет связи с базой экспертизы. Файл не заменён.");
    clickSave();
    ui.verify();
    EXPECT_EQ(readFile(target), "earlier act");
}

TEST_F(ActViewer, PrintsTheTextToThePrinterChosenInTheSetUp)
{
    const auto act = dir / "Кр0503_0905.txt";
    writeFile(act, onDisk(actText));
    const auto pdf = dir / "акт.pdf";
    bool confirm = false;
    int setUps = 0;
    // Stands in for the printer dialog. confirm is captured by reference, so changing it later
    // changes the next answer. The PDF output is set even when the answer is false, so a missing
    // file shows that nothing was printed, not that the output went elsewhere.
    viewer.setPrinterSetup([&](QPrinter& printer, QWidget*) {
        ++setUps;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf.string()));
        return confirm;
    });
    show(act);

    QTest::mouseClick(button("print_bt"), Qt::LeftButton); // set-up cancelled
    // The count proves that the button did reach the set-up, so the missing file is due to the
    // cancelled answer.
    EXPECT_EQ(setUps, 1);
    EXPECT_FALSE(std::filesystem::exists(pdf));

    confirm = true;
    QTest::mouseClick(button("print_bt"), Qt::LeftButton);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const std::string bytes = readFile(pdf);
    // The size is only a lower bound against an empty document, since the exact bytes depend on
    // fonts and the Qt version.
    EXPECT_GT(bytes.size(), 1000u);
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    ui.verify();
}

TEST_F(ActViewer, TheJointActButtonIsShownOnlyWhenAskedAndRunsTheRequestsAction)
{
    const auto act = dir / "Кр0503_0905.txt";
    writeFile(act, onDisk(actText));
    // One click must both emit the signal and run the action of the request, so the two are
    // counted apart.
    QSignalSpy clicks(&viewer, &TfmUnCorr::joinActClicked);
    int joinActs = 0;
    viewer.present({.path = act.string(), .modal = false, .showJoinAct = true, .joinAct = [&] { ++joinActs; }});
    ASSERT_TRUE(viewer.join_act_bt->isVisible());
    EXPECT_EQ(viewer.join_act_bt->text(), "Объединенный акт");
    QTest::mouseClick(viewer.join_act_bt, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(joinActs, 1);

    QTest::mouseClick(button("close_bt"), Qt::LeftButton);
    EXPECT_FALSE(viewer.isVisible());
    show(act);
    // Qt calls a child visible only while its window is, so this is checked after show has opened
    // the window again; otherwise it would hold for the closed window alone.
    EXPECT_FALSE(viewer.join_act_bt->isVisible());
}
