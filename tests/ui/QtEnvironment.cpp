// One QApplication for the whole test binary, on the offscreen platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

namespace {

// Creates the QApplication before the first test and deletes it after the last, through a
// googletest environment registered during static initialization.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // QApplication keeps using argc and argv, so they must outlive this function.
        static int argc = 1;
        static char name[] = "brennick_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication* app_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
