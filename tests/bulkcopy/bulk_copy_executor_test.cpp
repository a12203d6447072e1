#include "bulkcopy/bulk_copy_conflict_detector.h"
#include "bulkcopy/bulk_copy_executor.h"
#include "bulkcopy/bulk_copy_planner.h"

#include "bulk_copy_test_support.h"
#include "support/published_components.h"
#include "support/small_volume.h"

#include <QtCore/QDirIterator>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <vector>

using namespace mivolk;

namespace {

using Progress = std::vector<std::pair<int, int>>;

// Every file under root by its relative path, with its contents.
std::map<QString, QByteArray> treeOf(const QString &root)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(root).relativeFilePath(path)] = test::readFile(path);
    }
    return files;
}

class BulkCopyExecutorTest : public test::TempHomeTest {
protected:
    // A source with skills a and b that the target lacks, and c, d, e that it holds already ("old").
    void makeProjects(const QString &name)
    {
        m_source = test::makeProject(m_home.path(name + "/source"), "Source");
        m_target = test::makeProject(m_home.path(name + "/target"), "Target");
        for (const char *skill : {"a", "b", "c", "d", "e"}) {
            ASSERT_TRUE(test::writeSkill(m_source.rootPath, skill, {}, "new"));
        }
        for (const char *skill : {"c", "d", "e"}) {
            ASSERT_TRUE(test::writeSkill(m_target.rootPath, skill, {}, "old"));
        }
    }

    ConflictReport report() const
    {
        const MultiProviderProjectScanner scanner;
        const QSet<ToolCategory> categories(kAllToolCategories.begin(), kAllToolCategories.end());
        const QStringList &ids = ProviderTargetPaths::projectInstallProviderIds();
        const BulkCopyPlan plan = BulkCopyPlanner().createPlan(scanner.scanProject(m_source.canonicalPath), m_target,
                                                               categories, QSet<QString>(ids.begin(), ids.end()));
        return BulkCopyConflictDetector().detectConflicts(plan, scanner.scanAllProviders(m_target.canonicalPath));
    }

    QUuid conflictId(const ConflictReport &report, const QString &name) const
    {
        for (const CopyConflict &conflict : report.conflicts) {
            if (conflict.source.name == name) {
                return conflict.source.id;
            }
        }
        ADD_FAILURE() << "no conflict " << name.toStdString();
        return {};
    }

    int newItemsInPlace() const
    {
        return int(QFileInfo::exists(m_target.rootPath + "/.claude/skills/a")) +
               int(QFileInfo::exists(m_target.rootPath + "/.claude/skills/b"));
    }

    QByteArray body(const QString &skill) const
    {
        const QByteArray text = test::skillText(m_target.rootPath, skill);
        return text.isEmpty() ? QByteArray("-") : text.mid(text.lastIndexOf('\n') + 1);
    }

    QtTrash m_trash;
    BulkCopyExecutor m_executor{m_trash};
    Project m_source, m_target;
};

} // namespace

TEST_F(BulkCopyExecutorTest, LeavesSkippedConflictsFirstThenCopiesOneItemAtATime)
{
    struct Case {
        const char *what;
        std::function<BulkCopyResult(const BulkCopyExecutor &, const ConflictReport &, const Project &,
                                     const BulkCopyProgressHandler &)>
            run;
        int success, skipped;
        Progress progress;
        std::vector<int> newItemsInPlace; // at each report: how many of a and b the target holds
        QByteArray bodies;                // of a..e in the target afterwards
    };
    const Case cases[] = {
        {"skip",
         [](const auto &executor, const auto &report, const auto &target, const auto &progress) {
             return executor.execute(report, target, ConflictResolution::skip, progress);
         },
         2,
         3,
         Progress{{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}},
         {0, 0, 0, 1, 2},
         "new new old old old"},
        {"overwrite",
         [](const auto &executor, const auto &report, const auto &target, const auto &progress) {
             return executor.execute(report, target, ConflictResolution::overwrite, progress);
         },
         5,
         0,
         Progress{{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}},
         {1, 2, 2, 2, 2},
         "new new new new new"},
        {"only the conflict chosen for overwrite",
         [this](const auto &executor, const auto &report, const auto &target, const auto &progress) {
             return executor.execute(report, target, QSet<QUuid>{conflictId(report, "d")}, progress);
         },
         3,
         2,
         Progress{{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}},
         {0, 0, 1, 2, 2},
         "new new old new old"},
    };
    for (const Case &c : cases) {
        makeProjects(QString::fromUtf8(c.what));
        const ConflictReport conflicts = report();
        ASSERT_EQ(conflicts.newItems.size(), 2);
        ASSERT_EQ(conflicts.conflicts.size(), 3);

        Progress progress;
        std::vector<int> inPlace;
        const BulkCopyResult result = c.run(m_executor, conflicts, m_target, [&](int current, int total) {
            progress.emplace_back(current, total);
            inPlace.push_back(newItemsInPlace());
        });
        EXPECT_EQ(progress, c.progress) << c.what;
        EXPECT_EQ(inPlace, c.newItemsInPlace) << c.what;
        EXPECT_EQ(result.totalCount, 5) << c.what;
        EXPECT_EQ(result.successCount, c.success) << c.what;
        EXPECT_EQ(result.skippedCount, c.skipped) << c.what;
        EXPECT_EQ(result.failedCount, 0) << c.what;
        EXPECT_FALSE(result.stopped) << c.what;
        ASSERT_EQ(result.projectResults.size(), 1) << c.what;
        EXPECT_EQ(result.projectResults[0].attemptedCount, c.success) << c.what;
        EXPECT_EQ(result.projectResults[0].project, m_target) << c.what;
        QByteArrayList bodies;
        for (const char *skill : {"a", "b", "c", "d", "e"}) {
            bodies.append(body(skill));
        }
        EXPECT_EQ(bodies.join(' '), c.bodies) << c.what;
    }
    // Each replaced component went to the Trash: 3 by overwrite, 1 chosen.
    EXPECT_EQ(test::trashedNames(m_home).size(), 4);
}

TEST_F(BulkCopyExecutorTest, RecordsEachFailureAndGoesOn)
{
    makeProjects("failures");
    const QString s = m_source.rootPath + "/.claude/skills/";
    // Appeared in the target after the report was made: a new item never replaces it.
    ASSERT_TRUE(test::writeSkill(m_target.rootPath, "b", {}, "appeared"));
    const ConflictReport report{
        {
            test::component("unruled", ToolCategory::skill, s + "a/SKILL.md", "nosuch"),
            test::component("gone", ToolCategory::skill, s + "gone/SKILL.md"),
            test::component("b", ToolCategory::skill, s + "b/SKILL.md"),
            // The target's own component: the copy finds it already in place.
            test::component("c", ToolCategory::skill, m_target.rootPath + "/.claude/skills/c/SKILL.md"),
            test::component("a", ToolCategory::skill, s + "a/SKILL.md"),
        },
        {}};

    for (const bool withProgress : {true, false}) {
        QDir(m_target.rootPath + "/.claude/skills/a").removeRecursively();
        int calls = 0;
        const BulkCopyResult result = withProgress
                                          ? m_executor.execute(report, m_target, ConflictResolution::overwrite,
                                                               [&](int current, int total) {
                                                                   EXPECT_EQ(current, ++calls);
                                                                   EXPECT_EQ(total, 5);
                                                               })
                                          : m_executor.execute(report, m_target, ConflictResolution::overwrite);
        EXPECT_EQ(calls, withProgress ? 5 : 0);
        EXPECT_EQ(result.totalCount, 5);
        EXPECT_EQ(result.successCount, 1);
        EXPECT_EQ(result.skippedCount, 1);
        EXPECT_EQ(result.failedCount, 3);
        const ProjectBulkCopyResult &project = result.projectResults.value(0);
        EXPECT_EQ(project.attemptedCount, 4);
        EXPECT_EQ(project.failedCount, project.failures.size());
        ASSERT_EQ(result.failures.size(), 3);
        const QStringList messages = {"Unsupported provider: nosuch", "The source was not found",
                                      "The destination already exists"};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(result.failures[i].component, report.newItems[i]);
            EXPECT_EQ(result.failures[i].project, m_target);
            EXPECT_EQ(result.failures[i].message, messages[i]);
        }
    }
    EXPECT_EQ(body("b"), "appeared");
    EXPECT_EQ(body("c"), "old");
    EXPECT_EQ(body("a"), "new");
    EXPECT_TRUE(test::trashedNames(m_home).isEmpty());
}

TEST_F(BulkCopyExecutorTest, AnEmptyReportTouchesNothing)
{
    makeProjects("empty");
    int calls = 0;
    const BulkCopyResult result =
        m_executor.execute(ConflictReport{}, m_target, ConflictResolution::overwrite, [&](int, int) { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(result.totalCount + result.successCount + result.skippedCount + result.failedCount, 0);
    EXPECT_TRUE(result.failures.isEmpty());
    ASSERT_EQ(result.projectResults.size(), 1);
    EXPECT_EQ(result.projectResults[0].project, m_target);
    EXPECT_EQ(result.projectResults[0].attemptedCount, 0);
}

TEST_F(BulkCopyExecutorTest, AStopRequestEndsTheRunAfterTheCurrentItem)
{
    makeProjects("stop");
    const ConflictReport conflicts = report();
    std::atomic_bool stop = false;
    Progress progress;
    const BulkCopyResult result = m_executor.execute(
        conflicts, m_target, ConflictResolution::overwrite,
        [&](int current, int total) {
            progress.emplace_back(current, total);
            stop = true;
        },
        &stop);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(progress, (Progress{{1, 5}}));
    EXPECT_EQ(result.successCount, 1);
    EXPECT_EQ(result.totalCount, 1);
    EXPECT_EQ(newItemsInPlace(), 1);
    EXPECT_EQ(body("c"), "old");
}

TEST_F(BulkCopyExecutorTest, AVanishedTargetIsNotMadeAgain)
{
    makeProjects("vanished");
    const ConflictReport conflicts = report();
    ASSERT_TRUE(QDir(m_target.rootPath).removeRecursively());

    const BulkCopyResult result = m_executor.execute(conflicts, m_target, ConflictResolution::overwrite);
    EXPECT_EQ(result.failedCount, 5);
    for (const BulkCopyFailure &failure : result.failures) {
        EXPECT_EQ(failure.message, "The project folder no longer exists");
    }
    EXPECT_FALSE(QFileInfo::exists(m_target.rootPath));
}

TEST_F(BulkCopyExecutorTest, APublishedSkillReplacesTheOldCopyWhichGoesToTheTrash)
{
    MIVOLK_REQUIRE_PUBLISHED_COMPONENTS(published);
    const QString skill = published + "/skills/claude-api";
    m_source = test::makeProject(m_home.path("published/source"), "Source");
    m_target = test::makeProject(m_home.path("published/target"), "Target");
    ASSERT_TRUE(QDir().mkpath(m_source.rootPath + "/.claude/skills"));
    // The source holds a copy of the published tree; the target an older skill of the same folder name.
    QDirIterator it(skill, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        ASSERT_TRUE(
            test::writeFile(m_source.rootPath + "/.claude/skills/claude-api/" + QDir(skill).relativeFilePath(file),
                            test::readFile(file)));
    }
    ASSERT_TRUE(test::writeSkill(m_target.rootPath, "claude-api", "Old API notes", "old"));
    ASSERT_TRUE(test::writeFile(m_target.rootPath + "/.claude/skills/claude-api/notes.txt", "mine"));
    const auto sourceBefore = treeOf(m_source.rootPath);

    const ConflictReport conflicts = report();
    ASSERT_EQ(conflicts.conflicts.size(), 1);
    EXPECT_EQ(conflicts.conflicts[0].existingTarget.name, "Old API notes");
    const BulkCopyResult result =
        m_executor.execute(conflicts, m_target, QSet<QUuid>{conflicts.conflicts[0].source.id});
    EXPECT_EQ(result.successCount, 1);
    EXPECT_EQ(result.failedCount, 0);

    EXPECT_EQ(treeOf(m_target.rootPath + "/.claude/skills/claude-api"), treeOf(skill));
    EXPECT_EQ(treeOf(m_source.rootPath), sourceBefore);
    ASSERT_EQ(test::trashedNames(m_home), QStringList{"claude-api"});
    const QString trashed = m_home.dataHome() + "/Trash/files/claude-api";
    EXPECT_EQ(test::readFile(trashed + "/notes.txt"), "mine");
    EXPECT_TRUE(test::readFile(trashed + "/SKILL.md").endsWith("old"));
}

// A target component that is a link to the person's own folder is replaced as the link: the folder stays as it was.
TEST_F(BulkCopyExecutorTest, ALinkedTargetComponentIsReplacedAsTheLink)
{
    m_source = test::makeProject(m_home.path("linked/source"), "Source");
    m_target = test::makeProject(m_home.path("linked/target"), "Target");
    ASSERT_TRUE(test::writeSkill(m_source.rootPath, "c", {}, "new"));
    const QString own = m_home.path("dotfiles/skills/c");
    ASSERT_TRUE(test::writeFile(own + "/SKILL.md", "---\nname: c\n---\nold"));
    ASSERT_TRUE(QDir().mkpath(m_target.rootPath + "/.claude/skills"));
    ASSERT_TRUE(QFile::link(own, m_target.rootPath + "/.claude/skills/c"));

    const ConflictReport conflicts = report();
    ASSERT_EQ(conflicts.conflicts.size(), 1);
    EXPECT_EQ(m_executor.execute(conflicts, m_target, ConflictResolution::overwrite).successCount, 1);

    EXPECT_FALSE(QFileInfo(m_target.rootPath + "/.claude/skills/c").isSymLink());
    EXPECT_EQ(body("c"), "new");
    EXPECT_EQ(test::readFile(own + "/SKILL.md"), "---\nname: c\n---\nold");
    EXPECT_EQ(test::trashedNames(m_home), QStringList{"c"});
    EXPECT_TRUE(QFileInfo(m_home.dataHome() + "/Trash/files/c").isSymLink());
}

// Skills that lead into each other are judged against what the same copy places, whatever their order on disk: a
// link into a skill copied alongside reads, both ways round; a skill that reads only through a refused one is
// refused too, and a second run refuses exactly what the first did.
TEST_F(BulkCopyExecutorTest, SkillsThatLeadIntoEachOtherAreCopiedTogether)
{
    m_source = test::makeProject(m_home.path("together/source"), "Source");
    m_target = test::makeProject(m_home.path("together/target"), "Target");
    const QString s = m_source.rootPath + "/.claude/skills/";
    struct Link {
        const char *path; // in the source's skills folder
        const char *text;
    };
    const Link links[] = {
        {"docx/ooxml.md", "../pdf/ooxml.md"}, // one way
        {"pptx/a.md", "../xlsx/a.md"},        // both ways
        {"xlsx/b.md", "../pptx/b.md"},
        {"outside/x.md", "../../../notes/x.md"}, // the source project's notes/, which the target lacks
        {"through-outside/x.md", "../outside/x.md"},
    };
    for (const char *skill : {"docx", "pdf", "pptx", "xlsx", "outside", "through-outside"}) {
        ASSERT_TRUE(test::writeSkill(m_source.rootPath, skill));
    }
    for (const char *file : {"pdf/ooxml.md", "pptx/b.md", "xlsx/a.md"}) {
        ASSERT_TRUE(test::writeFile(s + file, file));
    }
    ASSERT_TRUE(test::writeFile(m_source.rootPath + "/notes/x.md", "notes"));
    for (const Link &link : links) {
        ASSERT_TRUE(test::makeLink(link.text, s + link.path));
    }

    const QStringList refused = {"outside", "through-outside"};
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const BulkCopyResult result = m_executor.execute(report(), m_target, ConflictResolution::skip);
        EXPECT_EQ(result.successCount, run == 1 ? 4 : 0);
        QStringList failed, messages;
        for (const BulkCopyFailure &failure : result.failures) {
            failed.append(failure.component.name);
            messages.append(failure.message);
        }
        failed.sort();
        EXPECT_EQ(failed, refused);
        EXPECT_TRUE(messages.contains("The link x.md leads to " + s +
                                      "outside/x.md, which a copy would not reach: a "
                                      "copy would lead nowhere"))
            << messages.join('\n').toStdString();
    }
    const QString t = m_target.rootPath + "/.claude/skills/";
    EXPECT_EQ(test::readFile(t + "docx/ooxml.md"), "pdf/ooxml.md");
    EXPECT_EQ(test::readFile(t + "pptx/a.md"), "xlsx/a.md");
    EXPECT_EQ(test::readFile(t + "xlsx/b.md"), "pptx/b.md");
    EXPECT_EQ(test::namesIn(t), (QStringList{"docx", "pdf", "pptx", "xlsx"}));
}

// Each copy is made and placed before the next one is begun, as progress tells: at every report the target holds what
// was placed and no staged copy beside it, and a stop ends the run after the copy under way, keeping what was placed.
TEST_F(BulkCopyExecutorTest, EachCopyIsMadeAndPlacedBeforeTheNextIsBegun)
{
    makeProjects("one-at-a-time");
    const QString skills = m_target.rootPath + "/.claude/skills";
    const auto staged = [&] { return test::namesIn(skills).filter(QRegularExpression("^\\.")); };
    std::atomic_bool stop = false;
    std::vector<QStringList> seen; // at each report: the staged copies in the target
    const BulkCopyResult result = m_executor.execute(
        report(), m_target, ConflictResolution::overwrite,
        [&](int current, int) {
            seen.push_back(staged());
            stop = current == 3;
        },
        &stop);
    EXPECT_EQ(seen, std::vector<QStringList>(3));
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.successCount, 3);
    QByteArrayList bodies;
    for (const char *skill : {"a", "b", "c", "d", "e"}) {
        bodies.append(body(skill));
    }
    EXPECT_EQ(bodies.join(' '), "new new new old old");
    EXPECT_TRUE(staged().isEmpty());
}

// Skill b leads into a new file of skill a, which the same copy puts over the target's older a. b is placed after a,
// and only once a is in place: when a's older version cannot go to the Trash, or a stop comes after the first copy,
// b is not copied (reported, or never reached) rather than copied to read nothing.
TEST_F(BulkCopyExecutorTest, ACopyIsPlacedOnlyOnceWhatItLeadsIntoIsInPlace)
{
    struct Case {
        const char *what;
        bool refuseTrash;
        bool stopAfterFirst;
        QByteArray bodyOfA;
        QStringList failures;
    };
    const Case cases[] = {
        {"the older a cannot go to the Trash", true, false, "old", {"a", "b"}},
        {"a stop after the first copy", false, true, "new", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_source = test::makeProject(m_home.path(QString::fromUtf8(c.what) + "/source"), "Source");
        m_target = test::makeProject(m_home.path(QString::fromUtf8(c.what) + "/target"), "Target");
        const QString s = m_source.rootPath + "/.claude/skills/";
        ASSERT_TRUE(test::writeSkill(m_source.rootPath, "a", {}, "new"));
        ASSERT_TRUE(test::writeFile(s + "a/NEW.md", "only in the new a"));
        ASSERT_TRUE(test::writeSkill(m_source.rootPath, "b", {}, "new"));
        ASSERT_TRUE(test::makeLink("../a/NEW.md", s + "b/ref.md"));
        ASSERT_TRUE(test::writeSkill(m_target.rootPath, "a", {}, "old"));
        const ConflictReport conflicts = report();
        ASSERT_EQ(conflicts.newItems.size(), 1);
        ASSERT_EQ(conflicts.conflicts.size(), 1);

        test::RecordingTrash trash;
        if (c.refuseTrash) {
            trash.refuse = {m_target.rootPath + "/.claude/skills/a"};
        }
        const BulkCopyExecutor executor(trash);
        std::atomic_bool stop = false;
        const BulkCopyResult result = executor.execute(
            conflicts, m_target, ConflictResolution::overwrite, [&](int, int) { stop = c.stopAfterFirst; }, &stop);
        QStringList failed;
        for (const BulkCopyFailure &failure : result.failures) {
            failed.append(failure.component.name);
        }
        EXPECT_EQ(failed, c.failures);
        if (c.refuseTrash) {
            ASSERT_EQ(result.failures.size(), 2);
            EXPECT_EQ(result.failures[1].message, "The link ref.md leads to " + s +
                                                      "a/NEW.md, which a copy would not reach: a copy would lead "
                                                      "nowhere");
        }
        EXPECT_EQ(result.stopped, c.stopAfterFirst);
        EXPECT_EQ(body("a"), c.bodyOfA);
        EXPECT_FALSE(QFileInfo::exists(m_target.rootPath + "/.claude/skills/b"));
        EXPECT_EQ(test::namesIn(m_target.rootPath + "/.claude/skills"), QStringList{"a"});
    }
}

// On a volume with little room, the copies that are refused take none of it: every copy that fits is placed.
TEST_F(BulkCopyExecutorTest, RefusedCopiesTakeNoRoomOnAFullVolume)
{
    test::SmallVolume volume(m_home.path("small"), "size=640k");
    if (!volume.isMounted()) {
        GTEST_SKIP() << "mounting a volume is not permitted here";
    }
    m_source = test::makeProject(m_home.path("full/source"), "Source");
    m_target = test::makeProject(volume.path("target"), "Target");
    const QString s = m_source.rootPath + "/.claude/skills/";
    ASSERT_TRUE(test::writeFile(m_source.rootPath + "/notes/x.md", "notes, which the target lacks"));
    const QByteArray bulk(40 * 1024, 'x');
    // Twenty copies would not fit; the ten that are refused, made before they were judged, would take room.
    QStringList placed;
    for (int i = 0; i < 10; ++i) {
        const QString out = QStringLiteral("a-out-%1").arg(i);
        const QString good = QStringLiteral("b-good-%1").arg(i);
        for (const QString &skill : {out, good}) {
            ASSERT_TRUE(test::writeSkill(m_source.rootPath, skill));
            ASSERT_TRUE(test::writeFile(s + skill + "/bulk.bin", bulk));
        }
        ASSERT_TRUE(test::makeLink("../../../notes/x.md", s + out + "/x.md"));
        placed.append(good);
    }

    const BulkCopyResult result = m_executor.execute(report(), m_target, ConflictResolution::skip);
    EXPECT_EQ(result.successCount, 10);
    EXPECT_EQ(result.failedCount, 10);
    for (const BulkCopyFailure &failure : result.failures) {
        EXPECT_TRUE(failure.message.startsWith("The link x.md leads to ")) << failure.message.toStdString();
    }
    EXPECT_EQ(test::namesIn(m_target.rootPath + "/.claude/skills"), placed);
}

namespace {

// Skills tools and docs of the source lead into each other (tools/ref.md -> ../docs/y.md and docs/ref.md ->
// ../tools/x.md), beside zeta, which holds no link.
void writeLinkedPair(const Project &source, const QByteArray &toolsBulk = {}, const QByteArray &docsBulk = {})
{
    const QString s = source.rootPath + "/.claude/skills/";
    for (const char *skill : {"docs", "tools", "zeta"}) {
        ASSERT_TRUE(test::writeSkill(source.rootPath, skill, {}, "new"));
    }
    ASSERT_TRUE(test::writeFile(s + "tools/x.md", "x" + toolsBulk));
    ASSERT_TRUE(test::writeFile(s + "docs/y.md", "y" + docsBulk));
    ASSERT_TRUE(test::makeLink("../docs/y.md", s + "tools/ref.md"));
    ASSERT_TRUE(test::makeLink("../tools/x.md", s + "docs/ref.md"));
}

QStringList failedNames(const BulkCopyResult &result)
{
    QStringList names;
    for (const BulkCopyFailure &failure : result.failures) {
        names.append(failure.component.name);
    }
    names.sort();
    return names;
}

} // namespace

// A pair of skills that lead into each other is placed together or not at all, whatever the order their folders are
// listed in: a stop after the first of them still places and tells the other (and stops before zeta when zeta comes
// after them), and where the Trash refuses the older version of either, the other is taken back (its older version
// put back from the Trash) and both are refused.
TEST_F(BulkCopyExecutorTest, SkillsThatLeadIntoEachOtherArePlacedTogetherOrNotAtAll)
{
    struct Case {
        const char *what;
        bool stop;          // once the first of them is placed
        const char *refuse; // the skill whose older version the Trash refuses, both having one
        QByteArray bodies;  // docs and tools
    };
    const Case cases[] = {
        {"a stop after the first of them", true, "", "new new"},
        {"the Trash refuses the older docs", false, "docs", "old old"},
        {"the Trash refuses the older tools", false, "tools", "old old"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_source = test::makeProject(m_home.path(QString::fromUtf8(c.what) + "/source"), "Source");
        m_target = test::makeProject(m_home.path(QString::fromUtf8(c.what) + "/target"), "Target");
        writeLinkedPair(m_source);
        const bool older = *c.refuse;
        if (older) {
            ASSERT_TRUE(test::writeSkill(m_target.rootPath, "docs", {}, "old"));
            ASSERT_TRUE(test::writeSkill(m_target.rootPath, "tools", {}, "old"));
        }
        const QString t = m_target.rootPath + "/.claude/skills/";
        test::RecordingTrash trash;
        if (older) {
            trash.refuse = {t + c.refuse};
        }
        const BulkCopyExecutor executor(trash);
        std::atomic_bool stop = false;
        const auto placed = [&] { return QFileInfo::exists(t + "docs/y.md") || QFileInfo::exists(t + "tools/x.md"); };
        const BulkCopyResult result = executor.execute(
            report(), m_target, ConflictResolution::overwrite, [&](int, int) { stop = c.stop && placed(); }, &stop);

        EXPECT_EQ(body("docs") + ' ' + body("tools"), c.bodies);
        const bool zeta = body("zeta") == "new";
        EXPECT_EQ(result.stopped, c.stop && !zeta);
        EXPECT_TRUE(zeta || c.stop);
        if (!older) {
            EXPECT_TRUE(result.failures.isEmpty());
            EXPECT_EQ(result.successCount, 2 + int(zeta));
            EXPECT_EQ(test::readFile(t + "tools/ref.md"), "y");
            EXPECT_EQ(test::readFile(t + "docs/ref.md"), "x");
        } else {
            EXPECT_EQ(failedNames(result), (QStringList{"docs", "tools"}));
            const QString other = c.refuse == QByteArray("docs") ? "tools" : "docs";
            for (const BulkCopyFailure &failure : result.failures) {
                if (failure.component.name == other) {
                    EXPECT_EQ(failure.message,
                              "It leads into " + t + c.refuse + ", which leads back into it and could not be placed");
                }
            }
            EXPECT_TRUE(trash.trashed.isEmpty());
        }
        EXPECT_FALSE(test::namesIn(t).join(' ').contains(".staging-"));
    }
}

// On a volume with room for either skill of a pair but not both, neither is placed, whichever is listed first, and
// what they would have taken stays free for the copies after them.
TEST_F(BulkCopyExecutorTest, APairThatDoesNotFitIsRefusedWhole)
{
    test::SmallVolume volume(m_home.path("small"), "size=640k");
    if (!volume.isMounted()) {
        GTEST_SKIP() << "mounting a volume is not permitted here";
    }
    for (const bool docsBigger : {false, true}) {
        SCOPED_TRACE(docsBigger ? "docs bigger" : "tools bigger");
        const QString name = docsBigger ? "docs-bigger" : "tools-bigger";
        m_source = test::makeProject(m_home.path(name + "/source"), "Source");
        m_target = test::makeProject(volume.path(name), "Target");
        const QByteArray big(400 * 1024, 'b'), small(300 * 1024, 's');
        writeLinkedPair(m_source, docsBigger ? small : big, docsBigger ? big : small);

        const BulkCopyResult result = m_executor.execute(report(), m_target, ConflictResolution::skip);
        EXPECT_EQ(failedNames(result), (QStringList{"docs", "tools"}));
        QStringList messages;
        for (const BulkCopyFailure &failure : result.failures) {
            messages.append(failure.message);
        }
        EXPECT_EQ(messages.filter("No space left on device").size(), 1) << messages.join('\n').toStdString();
        EXPECT_EQ(messages.filter("which leads back into it and could not be placed").size(), 1);
        EXPECT_EQ(test::namesIn(m_target.rootPath + "/.claude/skills"), QStringList{"zeta"});
        QDir(m_target.rootPath).removeRecursively();
    }
}

// A copy is placed only as it was judged: a source changed while the run goes (here, the skill not yet copied once
// the first copy is placed) is judged again as it was copied, and refused when a link of it would lead nowhere from
// the target.
TEST_F(BulkCopyExecutorTest, ASourceChangedWhileTheRunGoesIsJudgedAgainAsCopied)
{
    struct Case {
        const char *what;
        const char *link; // made (or made again) in skill z once the first copy is placed
        const char *text;
        bool placed;
    };
    const Case cases[] = {
        {"a new link leading out of the project", "x.md", "../../../notes/x.md", false},
        {"a link led elsewhere", "ref.md", "../../../notes/x.md", false},
        {"a file made a link", "guide.md", "../../../notes/x.md", false},
        {"a new link that reads from the copy too", "self.md", "SKILL.md", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_source = test::makeProject(m_home.path(QString::fromUtf8(c.what) + "/source"), "Source");
        m_target = test::makeProject(m_home.path(QString::fromUtf8(c.what) + "/target"), "Target");
        const QString s = m_source.rootPath + "/.claude/skills/";
        ASSERT_TRUE(test::writeFile(m_source.rootPath + "/notes/x.md", "notes, which the target lacks"));
        for (const char *skill : {"a", "b"}) {
            ASSERT_TRUE(test::writeSkill(m_source.rootPath, skill));
            ASSERT_TRUE(test::writeFile(s + skill + "/guide.md", "guide"));
            ASSERT_TRUE(test::makeLink("SKILL.md", s + skill + "/ref.md"));
        }
        const ConflictReport conflicts = report();

        const QString t = m_target.rootPath + "/.claude/skills/";
        QString changed;
        int reports = 0;
        const BulkCopyResult result =
            m_executor.execute(conflicts, m_target, ConflictResolution::skip, [&](int current, int) {
                reports = current;
                if (current == 1) {
                    changed = QFileInfo::exists(t + "a") ? "b" : "a";
                    QFile::remove(s + changed + "/" + c.link);
                    ASSERT_TRUE(test::makeLink(c.text, s + changed + "/" + c.link));
                }
            });
        EXPECT_EQ(reports, 2);
        if (c.placed) {
            EXPECT_EQ(result.successCount, 2);
            EXPECT_EQ(QFileInfo(t + changed + "/" + c.link).symLinkTarget(), t + changed + "/SKILL.md");
        } else {
            EXPECT_EQ(failedNames(result), QStringList{changed});
            for (const BulkCopyFailure &failure : result.failures) {
                EXPECT_EQ(failure.message, "The link " + QString::fromUtf8(c.link) + " leads to " + m_source.rootPath +
                                               "/notes/x.md, which a copy would not reach: a copy would lead nowhere");
            }
            EXPECT_EQ(test::namesIn(t), QStringList{changed == "a" ? "b" : "a"});
        }
    }
}
