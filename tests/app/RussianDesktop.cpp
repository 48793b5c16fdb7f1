#include "shell/forms/MainBlock.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

// The application of this binary is made as the program makes it, on a
// Russian desktop.
namespace {

class RussianDesktop : public ::testing::Environment {
public:
    void SetUp() override
    {
        for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANGUAGE"})
            unsetenv(name);
        setenv("LANG", "ru_RU.UTF-8", 1);
        static int argc = 1;
        static char name[] = "test_app";
        static char* argv[] = {name, nullptr};
        app_ = quorin::shell::makeApplication(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new RussianDesktop);

} // namespace
