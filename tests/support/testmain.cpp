#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#ifdef VARNOLT_TEST_WIDGETS
#include <QApplication>
#endif

// Owns the application object so that the main queue, timers and (in widget tests) windows
// work in every test.
int main(int argc, char **argv)
{
    // Made first and removed last: every temporary file of the run lands inside it.
    varnolt::test::TemporaryRoot temporaryRoot(!varnolt::test::TemporaryRoot::isDeathTestChild(argc, argv));
    ::testing::InitGoogleTest(&argc, argv);
#ifdef VARNOLT_TEST_WIDGETS
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    app.setOrganizationName(QStringLiteral("com.quorvane.varnolt"));
    app.setApplicationName(QStringLiteral("Varnolt"));
    return RUN_ALL_TESTS();
}
