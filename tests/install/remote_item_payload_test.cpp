/*
 * Tests how CollectionFileGrouper splits a flat list of remote files by their first folder, and
 * how it decides whether a folder holds several separate components. Also checks that
 * RemoteItemPayload equality and its free accessors cover every field and the payload kind. Inputs
 * are built from relative paths through remoteFile, and groups are compared back as path lists
 * through relativePaths.
 */
#include "install/remote_item_payload.h"
#include "install_test_support.h"

#include <gtest/gtest.h>

namespace mivolk {
namespace {

using test::relativePaths;
using test::remoteFile;

// Makes one payload per path using remoteFile's defaults, so only the paths differ between cases.
QList<RemoteFilePayload> files(const QStringList &paths)
{
    QList<RemoteFilePayload> list;
    for (const QString &path : paths) {
        list.append(remoteFile(path));
    }
    return list;
}

// names is the expected output of parentDirectories and groups that of groupByParent, in matching
// order.
struct GroupingCase {
    const char *label;
    QStringList paths;
    QStringList names;
    QList<QStringList> groups;
};

TEST(CollectionFileGrouperTest, GroupsFilesByTheirFirstFolder)
{
    // Top-level files never form a group, and _root is not a group name. Empty path pieces are
    // skipped, so a//b.md and /a/b.md both fall under a, while a/ joins no group. Folder names
    // compare case-sensitively.
    const GroupingCase cases[] = {
        {"empty", {}, {}, {}},
        {"two components beside a top file",
         {"SKILL.md", "alpha/SKILL.md", "alpha/scripts/x.sh", "beta/SKILL.md"},
         {"alpha", "beta"},
         {{"alpha/SKILL.md", "alpha/scripts/x.sh"}, {"beta/SKILL.md"}}},
        {"all at the top", {"a.md", "b.md"}, {}, {}},
        {"_root is no group", {"_root/a.md", "b/c.md"}, {"b"}, {{"b/c.md"}}},
        {"empty pieces dropped", {"a//b.md", "/a/b.md", "a/"}, {"a"}, {{"a//b.md", "/a/b.md"}}},
        {"one folder of many files", {"one/a", "one/b", "one/c/d"}, {"one"}, {{"one/a", "one/b", "one/c/d"}}},
        {"case-sensitive", {"Alpha/a", "alpha/a"}, {"Alpha", "alpha"}, {{"Alpha/a"}, {"alpha/a"}}},
    };
    for (const GroupingCase &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CollectionFileGrouper::parentDirectories(files(c.paths)), c.names);
        QList<QStringList> groups;
        // Fresh payloads from the same paths are handed to groupByParent.
        for (const auto &group : CollectionFileGrouper::groupByParent(files(c.paths))) {
            groups.append(relativePaths(group));
        }
        EXPECT_EQ(groups, c.groups);
    }
}

TEST(CollectionFileGrouperTest, AFolderWithItsOwnEntryFileIsNoCollection)
{
    // With the folder name reviewer, Reviewer.md counts as the folder's own entry file, and so do
    // skill, agent and workflow entry names at the top in any case. command.md at the top does not
    // stop a collection, an entry file only below the top counts for nothing, and one child is
    // never a collection.
    const struct {
        const char *label;
        QStringList paths;
        bool collection;
    } cases[] = {
        {"two children", {"alpha/SKILL.md", "beta/SKILL.md"}, true},
        {"skill with scripts and references", {"skill.MD", "scripts/run.sh", "references/a.md"}, false},
        {"agent.md at the top", {"agent.md", "scripts/run.sh", "references/a.md"}, false},
        {"agent.json at the top", {"agent.json", "scripts/run.sh", "references/a.md"}, false},
        {"agent.toml at the top", {"Agent.toml", "scripts/run.sh", "references/a.md"}, false},
        {"workflow.md at the top", {"workflow.md", "steps/one.md", "references/a.md"}, false},
        {"a command's entry file makes no folder", {"command.md", "scripts/run.sh", "references/a.md"}, true},
        {"markdown named after the folder", {"Reviewer.md", "scripts/run.sh", "references/a.md"}, false},
        {"entry file only below the top", {"scripts/SKILL.md", "references/a.md"}, true},
        {"one child", {"alpha/SKILL.md"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // The second argument is the folder's own name, which is what lets Reviewer.md match.
        EXPECT_EQ(CollectionFileGrouper::isCollection(files(c.paths), QStringLiteral("reviewer")), c.collection);
    }
}

// typed differs from file only in contentType, so equality must compare it. folder shares the
// file's sourceURL but is the other payload kind.
TEST(RemoteItemPayloadTest, EqualityComparesEveryFieldAndTheKind)
{
    const RemoteFilePayload file = remoteFile(QStringLiteral("a.md"), "body");
    RemoteFilePayload typed = file;
    typed.contentType = QStringLiteral("text/markdown");
    RemoteFolderPayload folder;
    folder.files = {file};
    folder.sourceURL = file.sourceURL;

    EXPECT_EQ(RemoteItemPayload(file), RemoteItemPayload(file));
    EXPECT_NE(RemoteItemPayload(file), RemoteItemPayload(typed));
    EXPECT_NE(RemoteItemPayload(file), RemoteItemPayload(folder));
    EXPECT_EQ(RemoteItemPayload(folder), RemoteItemPayload(folder));
    // sourceURL and isFolder work on the variant whichever kind it holds.
    EXPECT_EQ(sourceURL(RemoteItemPayload(folder)), file.sourceURL);
    EXPECT_TRUE(isFolder(RemoteItemPayload(folder)));
    EXPECT_FALSE(isFolder(RemoteItemPayload(file)));
}

} // namespace
} // namespace mivolk
