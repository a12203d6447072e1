// main() of every test program: a Qt application object, and a throw-away home for the whole process so that
// nothing a test forgets to redirect can reach the developer's own home folder.
#include "support/temp_home.h"

#include <gtest/gtest.h>

#ifdef MIVOLK_TEST_GUI
#include <QtWidgets/QApplication>
using TestApplication = QApplication;
#else
#include <QtCore/QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    mivolk::test::TempHome processHome;
    // The tests' own unzip runs, which tell where the tool writes an entry, read no options a developer has set for
    // their own use; the tests of those options set them themselves.
    for (const char *options : {"UNZIP", "UNZIPOPT", "ZIPINFO", "ZIPINFOOPT"}) {
        qunsetenv(options);
    }
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
