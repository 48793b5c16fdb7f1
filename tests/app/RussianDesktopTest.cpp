#include "MainWindowFixture.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLocale>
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
