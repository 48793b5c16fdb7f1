#include "shell/forms/MainBlock.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

// One QApplication for the window tests of this binary, made as the program
// makes it before the first test runs (a test that needs widgets finds it
// through qApp).
namespace {

class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (QApplication::instance())
            return;
        static int argc = 1;
        static char name[] = "test_shell";
        static char* argv[] = {name, nullptr};
        app_ = quorin::shell::makeApplication(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

} // namespace
