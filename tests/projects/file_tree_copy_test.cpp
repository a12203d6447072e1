/*
 * Exercises copyFileTree on real temporary folders. The tests check that file contents, hidden
 * entries and execute bits survive the copy. They also check that links are recreated as links and
 * reported through the optional CopiedLink list. Bad sources and destinations must be refused with
 * a non-empty reason, leaving existing files alone. Every path is built inside the TempHomeTest
 * fixture's home through path().
 */
#include "projects/file_tree_copy.h"

#include "support/published_components.h"
#include "support/temp_home.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace mivolk;

namespace {

class FileTreeCopyTest : public test::TempHomeTest {
protected:
    QString path(const char *relative) const { return m_home.path(QString::fromUtf8(relative)); }
};

// Reads the text stored in a link without following it; readlink does not end the buffer with a
// null, so its returned length sizes the string, and a failure such as a missing path or a
// non-link gives an empty text.
QString linkText(const QString &link)
{
    char buffer[4096];
    const ssize_t length = ::readlink(QFile::encodeName(link).constData(), buffer, sizeof buffer);
    return length < 0 ? QString() : QString::fromLocal8Bit(buffer, length);
}

} // namespace

TEST_F(FileTreeCopyTest, CopiesASkillTreeWithHiddenFilesAndPermissions)
{
    const QString fixture = test::ownComponent(QStringLiteral("skills/release-notes"));
    const QString copy = path("copy/release-notes");
    QDir().mkpath(path("copy"));
    ASSERT_TRUE(copyFileTree(fixture, copy).has_value());
    // The fixture's script must stay executable in the copy.
    EXPECT_TRUE(QFileInfo(copy + QStringLiteral("/scripts/collect.py")).isExecutable());

    for (const char *relative : {"SKILL.md", "LICENSE.txt", "scripts/collect.py", "reference/groups.md"}) {
        const QString name = QString::fromUtf8(relative);
        EXPECT_EQ(test::readFile(copy + QLatin1Char('/') + name), test::readFile(fixture + QLatin1Char('/') + name))
            << relative;
    }
    EXPECT_EQ(QDir(copy + QStringLiteral("/scripts")).entryList(QDir::Files, QDir::Name),
              QDir(fixture + QStringLiteral("/scripts")).entryList(QDir::Files, QDir::Name));

    ASSERT_TRUE(test::writeFile(path("src/.hidden/run.sh"), "#!/bin/sh\n"));
    // An owner-only execute bit inside a hidden folder must also come through.
    QFile::setPermissions(path("src/.hidden/run.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(copyFileTree(path("src"), path("dst")).has_value());
    EXPECT_TRUE(QFileInfo(path("dst/.hidden/run.sh")).isExecutable());
}

TEST_F(FileTreeCopyTest, LinksAreCopiedAsLinksNeverFollowed)
{
    ASSERT_TRUE(test::writeFile(path("outside/secret.txt"), "outside"));
    ASSERT_TRUE(test::writeFile(path("src/SKILL.md"), "skill"));
    ASSERT_TRUE(QFile::link(path("outside"), path("src/abs-dir")));
    // ::symlink stores the given text as is, so these links are relative or lead nowhere, unlike
    // the absolute one above.
    ASSERT_EQ(::symlink("SKILL.md", QFile::encodeName(path("src/relative.md")).constData()), 0);
    ASSERT_EQ(::symlink("missing-target", QFile::encodeName(path("src/dangling")).constData()), 0);

    ASSERT_TRUE(test::writeFile(path("src/deep/er/x.md"), "x"));
    ASSERT_EQ(::symlink("../../SKILL.md", QFile::encodeName(path("src/deep/er/up.md")).constData()), 0);
    std::vector<CopiedLink> made;
    ASSERT_TRUE(copyFileTree(path("src"), path("dst"), &made).has_value());
    // Each link made is told, by its path in the copy, with the text it holds.
    std::sort(made.begin(), made.end(), [](const CopiedLink &a, const CopiedLink &b) { return a.path < b.path; });
    EXPECT_EQ(made, (std::vector<CopiedLink>{{"abs-dir", QFile::encodeName(path("outside"))},
                                             {"dangling", "missing-target"},
                                             {"deep/er/up.md", "../../SKILL.md"},
                                             {"relative.md", "SKILL.md"}}));

    EXPECT_TRUE(QFileInfo(path("dst/abs-dir")).isSymLink());
    EXPECT_EQ(linkText(path("dst/abs-dir")), path("outside"));
    EXPECT_EQ(linkText(path("dst/relative.md")), QStringLiteral("SKILL.md"));
    // Read through the copied link, relative.md reaches dst/SKILL.md, since its relative text now
    // resolves inside the copy.
    EXPECT_EQ(test::readFile(path("dst/relative.md")), "skill");
    EXPECT_EQ(linkText(path("dst/dangling")), QStringLiteral("missing-target"));

    // A source that is itself a link is copied as that link.
    ASSERT_TRUE(copyFileTree(path("src/abs-dir"), path("linkcopy")).has_value());
    EXPECT_EQ(linkText(path("linkcopy")), path("outside"));
    // ...and a relative target is made absolute, so the moved link still leads to the same file.
    made.clear();
    ASSERT_TRUE(copyFileTree(path("src/relative.md"), path("relcopy.md"), &made).has_value());
    // SKILL.md, read relative to src, becomes the absolute path of src/SKILL.md; the report's path
    // is empty because the link is the copy's root.
    EXPECT_EQ(linkText(path("relcopy.md")), path("src/SKILL.md"));
    EXPECT_EQ(made, (std::vector<CopiedLink>{{"", QFile::encodeName(path("src/SKILL.md"))}}));
}

TEST_F(FileTreeCopyTest, RefusesBadSourcesWithAReason)
{
    ASSERT_TRUE(test::writeFile(path("src/a.md"), "a"));
    ASSERT_TRUE(test::writeFile(path("taken"), "keep"));
    ASSERT_TRUE(QDir().mkpath(path("fifo-src")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo-src/pipe")).constData(), 0600), 0);

    struct Case {
        const char *source;
        const char *destination;
    };
    const Case cases[] = {
        {"missing", "out1"},  // nothing there
        {"src", "taken"},     // destination exists
        {"src", "src/inner"}, // into itself
        {"fifo-src", "out2"}, // a pipe would block a reader
    };
    for (const Case &c : cases) {
        const auto result = copyFileTree(path(c.source), path(c.destination));
        ASSERT_FALSE(result.has_value()) << c.source;
        EXPECT_FALSE(result.error().isEmpty()) << c.source;
    }
    // None of the refused copies may touch an existing destination or leave a folder inside the
    // source.
    EXPECT_EQ(test::readFile(path("taken")), "keep");
    EXPECT_FALSE(QFileInfo::exists(path("src/inner")));
}

TEST_F(FileTreeCopyTest, AnUnreadableFileFailsTheCopy)
{
    // Root bypasses permission bits, so the locked file would be read and the copy would succeed.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    ASSERT_TRUE(test::writeFile(path("src/locked.md"), "x"));
    // Write permission alone leaves the owner unable to read the file.
    QFile::setPermissions(path("src/locked.md"), QFile::WriteOwner);
    const auto result = copyFileTree(path("src"), path("dst"));
    // Read permission is restored before any assertion, because a failing ASSERT returns from the
    // test at once and would skip this step.
    QFile::setPermissions(path("src/locked.md"), QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().contains(QStringLiteral("locked.md")));
}
