/*
 * Checks that copying, replacing and removing a component, and moving a library source, each
 * report a full disk with the system's "No space left on device" text and leave every existing
 * file as it was. Each row mounts a small volume inside the temp home, puts a project on it, and
 * then fills either its bytes or its file slots. Every operation then runs against that filled
 * volume. The global components are written to the temp home outside the volume, so only writes
 * into the project meet the full disk.
 */
#include "projects/component_operation_service.h"
#include "projects/library_move_operation_service.h"

#include "component_test_support.h"

#include "support/small_volume.h"

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

// Matched as a substring of describe(), so any context the service adds around the system's
// message still passes.
constexpr auto kNoSpace = "No space left on device";

// path() resolves under the temp home. service() builds a fresh ComponentOperationService over the
// given trash for each call.
class FullDiskTest : public test::TempHomeTest {
protected:
    QString path(const char *relative) const { return m_home.path(QString::fromUtf8(relative)); }
    static ComponentOperationService service(test::RecordingTrash &trash)
    {
        // The resolver for "claude" is dereferenced directly, so the test needs
        // ProviderTargetPaths to know that provider.
        return ComponentOperationService(trash, *ProviderTargetPaths().resolver(QStringLiteral("claude")));
    }
};

} // namespace

// A full disk, out of bytes or out of room for one more file, is told in the system's own words by each operation that
// meets it, and costs nothing that was there.
TEST_F(FullDiskTest, EveryOperationThatMeetsAFullDiskSaysSoInTheSystemsWords)
{
    // what names both the trace and the folder the volume is mounted on. options goes to the
    // volume as given, and outOfFileSlots chooses fillSlots() over fill().
    struct Case {
        const char *what;
        QByteArray options;
        bool outOfFileSlots;
    };
    // Both rows cap the size. The second also sets nr_inodes and is filled by fillSlots(), so it
    // runs out of entries rather than bytes.
    const Case cases[] = {
        {"no byte left", "size=1m", false},
        {"no file slot left", "size=1m,nr_inodes=64", true},
    };
    // A 32 * 1024 = 32768 byte body is large enough that it can't fit on the filled volume. It is
    // checked byte for byte after the failed move.
    const QByteArray body(32 * 1024, 'b');
    // The global sources are written once, outside the loop and off the volume, and are shared by
    // both rows.
    ASSERT_TRUE(test::writeFile(path("global/skills/big/SKILL.md"), body));
    ASSERT_TRUE(test::writeFile(path("global/agents/review.md"), "review"));
    ASSERT_TRUE(test::writeFile(path("global/commands/go.md"), "go"));
    for (const Case &row : cases) {
        SCOPED_TRACE(row.what);
        // Each row gets its own mount point, named after row.what, so the two volumes don't share
        // space.
        test::SmallVolume volume(m_home.path(QString::fromUtf8(row.what)), row.options);
        if (!volume.isMounted()) {
            // GTEST_SKIP returns from the whole test body, so a refused mount skips every
            // remaining row as well.
            GTEST_SKIP() << "mounting a volume is not permitted here";
        }
        const Project project = test::makeProject(volume.path(QStringLiteral("app")), QStringLiteral("App"));
        const auto inProject = [&](const char *relative) { return volume.path(QStringLiteral("app/") + relative); };
        // The project's own files are written before the volume is filled, so the replace and
        // remove below have something real to keep.
        ASSERT_TRUE(test::writeFile(inProject(".claude/skills/lint/SKILL.md"), "lint"));
        ASSERT_TRUE(test::writeFile(inProject(".claude/agents/review.md"), "old review"));
        // The fill comes last, after every setup write, so any write the operations make meets a
        // full disk.
        ASSERT_TRUE(row.outOfFileSlots ? volume.fillSlots() : volume.fill());
        // Each row gets its own trash, so nothing recorded in one row carries into the next.
        test::RecordingTrash trash;

        // The last argument is false here and true for the agent below, which already exists in
        // the project.
        const auto copied =
            service(trash).copyComponent(path("global/skills/big"), ToolCategory::skill, project, false);
        // The outer optional must hold a result, and that result must carry an error; an empty
        // optional fails the assertion too.
        ASSERT_TRUE(copied.has_value() && copied->error.has_value());
        EXPECT_TRUE(describe(*copied->error).contains(kNoSpace)) << describe(*copied->error).toStdString();

        // The project has no commands folder yet: making it is the first thing that fails.
        const auto intoNewFolder =
            service(trash).copyComponent(path("global/commands/go.md"), ToolCategory::command, project, false);
        ASSERT_TRUE(intoNewFolder.has_value() && intoNewFolder->error.has_value());
        EXPECT_TRUE(describe(*intoNewFolder->error).contains(kNoSpace))
            << describe(*intoNewFolder->error).toStdString();

        // The project already has review.md, so this call replaces it. The old text must survive
        // the failure.
        const auto replaced =
            service(trash).copyComponent(path("global/agents/review.md"), ToolCategory::agent, project, true);
        ASSERT_TRUE(replaced.has_value() && replaced->error.has_value());
        EXPECT_TRUE(describe(*replaced->error).contains(kNoSpace)) << describe(*replaced->error).toStdString();
        EXPECT_EQ(test::readFile(inProject(".claude/agents/review.md")), "old review");

        // Removal is expected to fail with the same message, and the lint skill must stay in
        // place.
        const auto removed = service(trash).removeComponent(ToolCategory::skill, QStringLiteral("lint"), project);
        ASSERT_TRUE(removed.has_value() && removed->error.has_value());
        EXPECT_TRUE(describe(*removed->error).contains(kNoSpace)) << describe(*removed->error).toStdString();
        EXPECT_EQ(test::readFile(inProject(".claude/skills/lint/SKILL.md")), "lint");

        // The source is built by hand as a global-intake skill keyed claude/skill/big, so no scan
        // is needed.
        LibraryManagementSource source;
        source.id = QUuid::createUuid();
        source.sourcePath = path("global/skills/big");
        source.matchKey = {QStringLiteral("claude"), ToolCategory::skill, QStringLiteral("big")};
        source.kind = LibraryManagementSourceKind::globalIntake;
        const LibraryMoveResult moved = LibraryMoveOperationService(trash).executeMove({source, project});
        ASSERT_TRUE(moved.error.has_value());
        EXPECT_TRUE(describe(*moved.error).contains(kNoSpace)) << describe(*moved.error).toStdString();
        // The failed move must leave the global source whole: all 32768 bytes are still there.
        EXPECT_EQ(test::readFile(path("global/skills/big/SKILL.md")), body);

        // The listings show that no failed operation left a partial or staged entry behind in the
        // project.
        EXPECT_EQ(test::namesIn(inProject(".claude/skills")), QStringList{QStringLiteral("lint")});
        EXPECT_EQ(test::namesIn(inProject(".claude/agents")), QStringList{QStringLiteral("review.md")});
        EXPECT_TRUE(test::namesIn(inProject(".claude/commands")).isEmpty());
    }
}
