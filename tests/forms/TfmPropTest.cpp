/*
 * Drives the dialog through its real widgets, found by object name, and checks the two
 * caller-owned variables it is built on: a path and a changed flag. The dialog works on the
 * caller's variables themselves, so the tests can read the outcome from them after a click. They
 * also rely on the text being taken from the path at each show().
 */
#include "shell/forms/TfmProp.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using quorin::shell::TfmProp;

namespace {

QPushButton* button(QWidget& window, const char* name)
{
    auto* found = window.findChild<QPushButton*>(name);
    // The exception names the missing button; a null pointer would crash inside the click instead.
    if (!found)
        throw std::runtime_error(std::string("no button ") + name);
    return found;
}

} // namespace

TEST(TfmProp, ChangesTheCaseDbPathOnlyWhenConfirmedWithAnotherText)
{
    struct Case {
        const char* name;
        bool changedBefore;
        const char* typed;  // nullptr: the edit is left as shown
        const char* button; // "btOk" or "btCancel"
        const char* pathAfter;
        bool changedAfter;
    };
    // The last case starts with the flag already true: an OK that changes nothing must leave it
    // so, not reset it to false.
    const Case cases[] = {
        {"cancelled after typing", false, "/srv/new/", "btCancel", "/srv/vetrokas/", false},
        {"confirmed with another text", false, "/srv/new/", "btOk", "/srv/new/", true},
        {"confirmed untouched", false, nullptr, "btOk", "/srv/vetrokas/", false},
        {"confirmed untouched after an earlier change", true, nullptr, "btOk", "/srv/vetrokas/", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string caseDbPath = "/srv/vetrokas/";
        bool changed = c.changedBefore;
        TfmProp dialog(caseDbPath, changed);
        dialog.show();
        auto* edit = dialog.findChild<QLineEdit*>("lePath");
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), "/srv/vetrokas/");
        if (c.typed) {
            // Typed keys are added to what the edit holds, so the shown path has to go first.
            edit->clear();
            QTest::keyClicks(edit, c.typed);
        }
        QTest::mouseClick(button(dialog, c.button), Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), std::string(c.button) == "btOk" ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(caseDbPath, c.pathAfter);
        EXPECT_EQ(changed, c.changedAfter);
    }
}

TEST(TfmProp, ShowsTheCurrentValueEachTimeItOpens)
{
    std::string caseDbPath = "/srv/a/";
    bool changed = false;
    TfmProp dialog(caseDbPath, changed);
    auto* edit = dialog.findChild<QLineEdit*>("lePath");
    dialog.show();
    edit->setText("left over");
    QTest::mouseClick(button(dialog, "btCancel"), Qt::LeftButton);
    // The path changes while the dialog is hidden, so a text read only in the constructor would
    // still be "/srv/a/".
    caseDbPath = "/srv/b/";
    dialog.show();
    EXPECT_EQ(edit->text(), "/srv/b/");
}

TEST(TfmProp, BrowseShowsTheChosenFilesFolderWithTheSeparator)
{
    std::string caseDbPath = "/srv/vetrokas/";
    bool changed = false;
    TfmProp dialog(caseDbPath, changed);
    QString answer = "/data/Ветрокас/base.gdb";
    // The lambda holds `answer` by reference, so clearing it below makes the same chooser report a
    // cancel.
    dialog.setFileChooser([&answer](QWidget*) { return answer; });
    dialog.show();
    auto* edit = dialog.findChild<QLineEdit*>("lePath");

    QTest::mouseClick(button(dialog, "btBrowse"), Qt::LeftButton);
    EXPECT_EQ(edit->text(), "/data/Ветрокас/");

    answer.clear(); // the file dialog cancelled
    QTest::mouseClick(button(dialog, "btBrowse"), Qt::LeftButton);
    EXPECT_EQ(edit->text(), "/data/Ветрокас/");

    QTest::mouseClick(button(dialog, "btOk"), Qt::LeftButton);
    EXPECT_EQ(caseDbPath, "/data/Ветрокас/");
    EXPECT_TRUE(changed);
}
