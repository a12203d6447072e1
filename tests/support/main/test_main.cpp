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
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
