// The table with Qt's clock: one QCoreApplication for the whole program.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {
class QtApplication : public ::testing::Environment {
  public:
    void SetUp() override {
        // QCoreApplication keeps references to argc and argv, so they must outlive SetUp.
        static int argc = 1;
        static char arg0[] = "link_serial_qt_tests";
        static char* argv[] = {arg0, nullptr};
        app_ = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

  private:
    std::unique_ptr<QCoreApplication> app_;
};

// Registered during static initialisation, before the tests run; GoogleTest owns and deletes the
// environment, so the pointer is never used.
[[maybe_unused]] ::testing::Environment* const kApplication =
    ::testing::AddGlobalTestEnvironment(new QtApplication);
} // namespace
