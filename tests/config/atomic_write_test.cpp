#include "config/json_file.h"
#include "support/file_size_limit.h"
#include "support/temp_home.h"

#include <QtCore/QDir>

#include <gtest/gtest.h>

using namespace mivolk;
using namespace mivolk::test;

// A disk that fills up halfway through a save: the save fails and the file keeps what it held.
TEST(AtomicWrite, AWriteCutShortFailsAndLeavesTheFileAsItWas)
{
    TempHome home;
    const QString path = home.path(QStringLiteral("config/settings.json"));
    ASSERT_TRUE(writeFileAtomically(path, QByteArray(100, 'a'), /*createFolder=*/true).has_value());
    {
        FileSizeLimit fullDisk(16);
        const auto written = writeFileAtomically(path, QByteArray(300, 'b'), false);
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error(), JsonFileError::writeFailed);
    }
    EXPECT_EQ(readFile(path), QByteArray(100, 'a'));
    EXPECT_EQ(QDir(home.path(QStringLiteral("config"))).entryList(QDir::Files | QDir::Hidden).size(), 1);
}
