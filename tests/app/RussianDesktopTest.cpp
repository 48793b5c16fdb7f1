#include "MainWindowFixture.h"
#include "ModalWindows.h"
#include "shell/forms/QtUi.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

#include <clocale>

using namespace quorin;
using quorin::test::MainWindowTest;

TEST_F(MainWindowTest, OnARussianDesktopTheMainButtonRunsAndAChangedNumericLocaleIsRefused)
{
    ASSERT_EQ(QLocale::system().decimalPoint(), QString(","))
        << "the locale ru_RU.UTF-8 is missing: scripts/setup generates it";
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");

    createDatabase();
    auto& w = createWindow();
    int runs = 0;
    w.mainButtonHooks().receiveReport = [&](reception::ReceptionContext&) { ++runs; };
    w.bbQuorin->click();
    EXPECT_EQ(runs, 1);
    ui.verify();

    // The numbers' locale changed after the start: the refusal still comes.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "ru_RU.UTF-8"), nullptr);
    ui.expectMessage("разделитель целой и дробной части");
    w.bbQuorin->click();
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(runs, 1);
    ui.verify();
}

// Qt's own dialogs speak Russian on a Russian desktop: the buttons of the
// standard boxes and the labels of the file and save dialogs.
TEST(RussianDesktop, QtsOwnDialogsSpeakRussian)
{
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().toStdString(), "Отмена");
    EXPECT_EQ(box.button(QDialogButtonBox::Save)->text().toStdString(), "Сохранить");

    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    EXPECT_EQ(dialog.labelText(QFileDialog::LookIn).toStdString(), "Перейти к:");
}

// Qt's own save dialog asks, in Russian, before it gives a file that exists:
// "Нет" keeps the dialog open, "Да" gives the file.
TEST(RussianDesktop, TheSaveDialogAsksBeforeItGivesAFileThatExists)
{
    test::TempDir dir;
    const auto act = dir / "Кр0503_0905.txt";
    test::writeFile(act, "акт");
    shell::QtUi ui;
    QString question;
    bool openAfterNo = false;
    test::whenModal<QFileDialog>([&](QFileDialog& dialog) {
        dialog.selectFile(QString::fromStdString(act.string()));
        for (const char* answer : {"Нет", "Да"}) {
            test::whenModal<QMessageBox>([&, answer](QMessageBox& box) {
                question = box.text();
                if (auto* button = test::buttonWithText(box, answer))
                    button->click();
            });
            static_cast<QDialog&>(dialog).accept(); // "Сохранить"
            if (std::string(answer) == "Нет")
                openAfterNo = dialog.isVisible();
        }
    });
    ui::SaveFileRequest request;
    request.filter = "Текстовые файлы (*.txt)";
    request.fileName = act.filename().string();
    request.directory = dir.path().string();
    const auto chosen = ui.chooseSaveFile(request);
    EXPECT_TRUE(question.contains("уже существует")) << question.toStdString();
    EXPECT_TRUE(openAfterNo);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, act.string());
    EXPECT_EQ(test::readFile(act), "акт"); // the caller decides what to write
}
