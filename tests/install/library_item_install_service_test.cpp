/*
 * Runs LibraryItemInstallService against real folders under a temporary home and checks both the
 * returned results and what is left on disk: the target's content, the Trash, and any ".staging-"
 * names beside the destination. The fixture builds target options and folder payloads. Every
 * install goes through one FailingFileOperations and one RecordingTrash that live for the whole
 * test. Setting their fields in a test makes a write fail after a given count, makes the Trash
 * refuse a path, turns off the swap, or makes a move fail. Because that state lasts across calls,
 * each test sets a field back before the next install that should run normally. Two tests use a
 * small mounted volume to get real "No space left on device" errors, and they skip when mounting
 * is not allowed.
 */
#include "install/library_item_install_service.h"

#include "base/path_utils.h"
#include "install/install_test_support.h"
#include "projects/component_test_support.h"
#include "projects/projects_test_support.h"
#include "support/failing_file_operations.h"
#include "support/log_capture.h"
#include "support/small_volume.h"

#include <gtest/gtest.h>

namespace mivolk::test {
namespace {

// QStringList::filter with a plain string keeps every name that contains it. Here that picks out
// staging entries such as ".SKILL.md.staging-…" or ".b.staging-…", wherever they sit in the name.
QStringList leftovers(const QString &folder)
{
    return namesIn(folder).filter(QStringLiteral(".staging-"));
}

// A new service is built for each install. Only the fake file operations and the fake Trash carry
// over from one call to the next within a test.
class InstallServiceTest : public TempHomeTest {
protected:
    QString path(const QString &relative) const { return m_home.path(relative); }

    // Each call gets a new uuid, so two options built from the same arguments still differ by id.
    // The default is an enabled skill target of the global-intake kind.
    static InstallTargetOption target(const QString &root, const QString &targetPath,
                                      std::optional<ToolCategory> category = ToolCategory::skill, bool enabled = true)
    {
        return {QUuid::createUuid(),
                QStringLiteral("Global Intake"),
                root,
                targetPath,
                enabled,
                std::nullopt,
                category,
                InstallTargetKind::globalIntake()};
    }

    // Every file gets the same source URL, built from the folder name, and fileCount is kept equal
    // to the number of files added.
    static RemoteFolderPayload folder(const QString &name, const QList<std::pair<QString, QByteArray>> &files)
    {
        RemoteFolderPayload payload;
        payload.sourceURL = QUrl(QStringLiteral("https://github.com/o/r/tree/main/") + name);
        for (const auto &[relative, content] : files) {
            payload.files.append(remoteFile(relative, content, payload.sourceURL));
        }
        payload.fileCount = payload.files.size();
        return payload;
    }

    LibraryInstallSummary install(const RemoteItemPayload &payload, const QList<InstallTargetOption> &targets,
                                  InstallConflictPolicy policy = InstallConflictPolicy::skip)
    {
        return LibraryItemInstallService(m_ops, m_trash).install(payload, targets, policy);
    }
    // value(0) returns a default-constructed result when the summary is empty. In that case the
    // size check reports the failure and the test goes on instead of crashing.
    InstallTargetResult installOne(const RemoteItemPayload &payload, const InstallTargetOption &option,
                                   InstallConflictPolicy policy = InstallConflictPolicy::skip)
    {
        const LibraryInstallSummary summary = install(payload, {option}, policy);
        EXPECT_EQ(summary.results.size(), 1);
        return summary.results.value(0);
    }

    // The fake's fields inject failures. writesBeforeFailure counts the writes allowed before one
    // fails, and the tests set it back to -1 so that later writes succeed. The other fields are
    // exchangeUnsupported, failMovesTo and the running writes count.
    FailingFileOperations m_ops;
    // refuse lists the paths the Trash declines to take, and trashed records what it took.
    RecordingTrash m_trash;
};

// ---- Frame: results, summary, per-target tests, path rules

TEST_F(InstallServiceTest, SummaryCountsAndDisabledTargets)
{
    // When a disabled target has no reason, its message falls back to the word "disabled". When it
    // has a reason, that reason is shown instead.
    const QString root = path("skills");
    auto disabled = target(root, path("skills/a"), ToolCategory::skill, false);
    auto disabledWithReason = disabled;
    disabledWithReason.reason = QStringLiteral("Path outside global root");
    const auto summary = install(remoteFile(QStringLiteral("SKILL.md"), "new"),
                                 {disabled, target(root, root + "/a"), disabledWithReason});
    ASSERT_EQ(summary.results.size(), 3);
    EXPECT_EQ(summary.results[0].errorMessage, QStringLiteral("Target disabled: disabled"));
    EXPECT_TRUE(summary.results[1].success);
    EXPECT_EQ(summary.results[2].errorMessage, QStringLiteral("Target disabled: Path outside global root"));
    // Disabled targets still count as requested, so the total is 3 even though only one target was
    // written.
    EXPECT_EQ(summary.totalRequested, 3);
    EXPECT_EQ(summary.failed(), 2);
    EXPECT_TRUE(summary.hasFailures());

    const auto option = target(root, root);
    LibraryInstallSummary mixed{{InstallTargetResult::makeSuccess(option, root),
                                 InstallTargetResult::makeSkipped(option),
                                 InstallTargetResult::makeReplaced(option, root),
                                 InstallTargetResult::makeFailure(option, QStringLiteral("x"))},
                                4};
    // Skipped and replaced results also count as successful: the success, the skip and the replace
    // give 3, and only the failure is left out.
    EXPECT_EQ(mixed.successful(), 3);
    EXPECT_EQ(mixed.skipped(), 1);
    EXPECT_EQ(mixed.replaced(), 1);
    EXPECT_EQ(mixed.failed(), 1);
    // Two skipped results built from the same option compare unequal, so equality is not decided
    // by their visible fields alone.
    EXPECT_NE(InstallTargetResult::makeSkipped(option), InstallTargetResult::makeSkipped(option));
    // A skip reports the option's own target path as the installed path.
    EXPECT_EQ(mixed.results[1].installedPath, root);

    // An empty target list gives an empty summary with nothing requested and no failure.
    const auto empty = install(remoteFile(QStringLiteral("SKILL.md")), {});
    EXPECT_TRUE(empty.results.isEmpty());
    EXPECT_EQ(empty.totalRequested, 0);
    EXPECT_FALSE(empty.hasFailures());
}

TEST_F(InstallServiceTest, PathRules)
{
    // Containment is decided by whole path parts after ".." is resolved, not by string prefix. So
    // "skills-old" is outside "skills", "a/../b" stays inside, and the root contains itself.
    EXPECT_FALSE(LibraryItemInstallService::isContained("/x/skills-old/a", "/x/skills"));
    EXPECT_TRUE(LibraryItemInstallService::isContained("/x/skills/a/../b", "/x/skills"));
    EXPECT_TRUE(LibraryItemInstallService::isContained("/x/skills", "/x/skills"));
    EXPECT_FALSE(LibraryItemInstallService::isContained("/x/skills/../elsewhere", "/x/skills"));
    // ".." parts pass this check. Whether such a path escapes is judged later by containment,
    // which reports "File escapes target". Empty, absolute, backslash, doubled-slash and NUL paths
    // are refused.
    for (const QString accepted : {"a/../b", "docs/x.md", "../x"}) {
        EXPECT_TRUE(LibraryItemInstallService::isValidRelativePath(accepted)) << accepted.toStdString();
    }
    for (const QString &rejected :
         QStringList{"", "/etc/x", "\\x", "a//b", "a\\b", QStringLiteral("a") + QChar(u'\0')}) {
        EXPECT_FALSE(LibraryItemInstallService::isValidRelativePath(rejected)) << rejected.toStdString();
    }
    // For a command target the target path is itself the file, so the remote name "other.md" is
    // ignored. For a skill target only the file's last part is kept: "docs/SKILL.md" lands at
    // "my-skill/SKILL.md".
    const auto commandTarget = target("/r", "/r/commands/review.md", ToolCategory::command);
    EXPECT_EQ(LibraryItemInstallService::fileDestination(remoteFile("other.md"), commandTarget),
              "/r/commands/review.md");
    EXPECT_EQ(
        LibraryItemInstallService::fileDestination(remoteFile("docs/SKILL.md"), target("/r", "/r/skills/my-skill")),
        "/r/skills/my-skill/SKILL.md");
}

TEST_F(InstallServiceTest, TargetsLeadingOutOfTheirRootWriteNothing)
{
    // A project whose provider folder is a link to a folder outside the project.
    const QString outside = path("outside");
    QDir().mkpath(outside + "/skills");
    ASSERT_TRUE(makeLink(outside, path("project/.claude")));
    const auto linkedProvider =
        installOne(remoteFile("SKILL.md", "x"), target(path("project"), path("project/.claude/skills/lint")));
    EXPECT_EQ(linkedProvider.errorMessage, QStringLiteral("Target is a symlink that escapes installation root"));
    EXPECT_TRUE(namesIn(outside + "/skills").isEmpty());

    // A target that climbs out with ".." gets the same message even though no link is involved.
    const auto climbing = installOne(remoteFile("SKILL.md", "x"), target(path("root"), path("root/../elsewhere")));
    EXPECT_EQ(climbing.errorMessage, QStringLiteral("Target is a symlink that escapes installation root"));

    // Inside once links are resolved, but not as written.
    QDir().mkpath(path("real/skills"));
    ASSERT_TRUE(makeLink(path("real"), path("via")));
    const auto throughLink = installOne(remoteFile("SKILL.md", "x"), target(path("via"), path("real/skills/a")));
    EXPECT_EQ(throughLink.errorMessage, QStringLiteral("Target path outside root after resolution"));
    EXPECT_FALSE(entryExists(path("real/skills/a")));
}

// ---- Single file

TEST_F(InstallServiceTest, SingleFileLandsAtItsDestination)
{
    const QString root = path("p/.claude");
    // The file takes the name the target path gives, review.md, not its remote name.
    const auto command =
        installOne(remoteFile("other.md", "body"), target(root, root + "/commands/review.md", ToolCategory::command));
    EXPECT_TRUE(command.success);
    EXPECT_EQ(command.installedPath, root + "/commands/review.md");
    EXPECT_EQ(readFile(root + "/commands/review.md"), "body");

    // An empty body still produces a real file.
    const auto skill = installOne(remoteFile("docs/SKILL.md", ""), target(root, root + "/skills/my-skill"));
    EXPECT_EQ(skill.installedPath, root + "/skills/my-skill/SKILL.md");
    EXPECT_TRUE(QFileInfo(root + "/skills/my-skill/SKILL.md").isFile());

    // Under the default skip policy, a skill folder that already exists is left alone, and the
    // result reports the folder rather than the file.
    const auto skipped = installOne(remoteFile("SKILL.md", "new"), target(root, root + "/skills/my-skill"));
    EXPECT_TRUE(skipped.skipped);
    EXPECT_EQ(skipped.installedPath, root + "/skills/my-skill");

    ASSERT_TRUE(writeFile(root + "/skills/plain", "a file"));
    EXPECT_EQ(installOne(remoteFile("SKILL.md", "x"), target(root, root + "/skills/plain")).errorMessage,
              QStringLiteral("Cannot install: path is a file"));
    // A file standing where a parent folder of the target should be is refused with the same
    // message.
    ASSERT_TRUE(writeFile(path("q/skills"), "a file"));
    EXPECT_EQ(installOne(remoteFile("SKILL.md", "x"), target(path("q"), path("q/skills/a"))).errorMessage,
              QStringLiteral("Cannot install: path is a file"));
}

TEST_F(InstallServiceTest, AProjectWhoseFolderWentAfterTheTargetsWereResolvedIsNotMadeAgain)
{
    // Targets resolved while the project's folder was there; the folder is deleted before the install runs.
    const auto projectTarget = [&](const QString &root, const QString &relative) {
        InstallTargetOption option = target(root, root + relative);
        option.name = QStringLiteral("web");
        option.targetKind = InstallTargetKind::project(QUuid::createUuid(), std::nullopt);
        return option;
    };
    const QString web = path("web");
    const QString api = path("api");
    ASSERT_TRUE(QDir().mkpath(web));
    ASSERT_TRUE(QDir().mkpath(api));
    const QList<InstallTargetOption> skills = {projectTarget(web, "/.claude/skills/lint"),
                                               projectTarget(api, "/.claude/skills/lint")};
    const QList<InstallTargetOption> packs = {projectTarget(web, "/.claude/skills/pack"),
                                              projectTarget(api, "/.claude/skills/pack")};
    // The targets keep paths under web, but by the time the install runs the folder is gone.
    ASSERT_TRUE(QDir(web).removeRecursively());

    const RemoteItemPayload payloads[] = {remoteFile("SKILL.md", "x"), folder("lint", {{"SKILL.md", "x"}}),
                                          folder("pack", {{"alpha/SKILL.md", "a"}, {"beta/SKILL.md", "b"}})};
    for (const RemoteItemPayload &payload : payloads) {
        // Only a folder payload with more than one file is treated here as a collection. Those use
        // the "pack" targets, so each child is installed beside the target path.
        const bool collection = std::holds_alternative<RemoteFolderPayload>(payload) &&
                                std::get<RemoteFolderPayload>(payload).files.size() > 1;
        for (const auto policy : {InstallConflictPolicy::skip, InstallConflictPolicy::replace}) {
            const auto summary = install(payload, collection ? packs : skills, policy);
            ASSERT_FALSE(summary.results.isEmpty());
            EXPECT_EQ(summary.results.first().errorMessage, QStringLiteral("The project folder no longer exists"));
            // The other project still gets its copy.
            EXPECT_TRUE(summary.results.last().success);
        }
    }
    // Neither policy recreated the deleted project folder.
    EXPECT_FALSE(entryExists(web));
    EXPECT_TRUE(entryExists(api + "/.claude/skills/lint/SKILL.md"));
    EXPECT_TRUE(entryExists(api + "/.claude/skills/beta/SKILL.md"));
    EXPECT_TRUE(leftovers(api + "/.claude/skills").isEmpty());
}

TEST_F(InstallServiceTest, ReplacedFileGoesToTheTrashOnceTheNewOneIsWritten)
{
    const QString root = path("skills");
    ASSERT_TRUE(writeFile(root + "/my-skill/SKILL.md", "old"));
    const auto option = target(root, root + "/my-skill");
    const auto result = installOne(remoteFile("SKILL.md", "new"), option, InstallConflictPolicy::replace);
    EXPECT_TRUE(result.replaced);
    EXPECT_EQ(result.installedPath, root + "/my-skill/SKILL.md");
    // On a replace, the reported target option's path is rewritten to the file that was written,
    // while its id stays the same.
    EXPECT_EQ(result.targetOption.targetPath, root + "/my-skill/SKILL.md");
    EXPECT_EQ(result.targetOption.id, option.id);
    EXPECT_EQ(readFile(root + "/my-skill/SKILL.md"), "new");
    // Only the new file remains in the folder: no staging name and no backup copy sit beside it.
    EXPECT_EQ(namesIn(root + "/my-skill"), QStringList{"SKILL.md"});
    EXPECT_EQ(readFile(trashedPath(m_home, "SKILL.md")), "old");
}

// ---- Atomic replace: every failure leaves the old component and no staging

TEST_F(InstallServiceTest, FileReplaceFailuresLeaveOldContentAndNoStaging)
{
    const QString root = path("skills");
    const QString file = root + "/my-skill/SKILL.md";
    const auto option = target(root, root + "/my-skill");
    const auto replace = [&] {
        return installOne(remoteFile("SKILL.md", "new"), option, InstallConflictPolicy::replace);
    };
    ASSERT_TRUE(writeFile(file, "old"));

    // With zero writes allowed, the very first write of the new content fails.
    m_ops.writesBeforeFailure = 0;
    const auto writeFailed = replace();
    EXPECT_TRUE(writeFailed.errorMessage->startsWith("Atomic replace failed: Disk full"));
    // Set back to -1 so the next replace writes normally and only the Trash refusal applies.
    m_ops.writesBeforeFailure = -1;

    // A refused Trash also ends the replace with the old file in place, as the checks after the
    // refusal show.
    m_trash.refuse = {file};
    const auto trashRefused = replace();
    EXPECT_EQ(trashRefused.errorMessage, QStringLiteral("Atomic replace failed: The Trash refused ") + file);
    m_trash.refuse.clear();
    EXPECT_EQ(readFile(file), "old");
    EXPECT_TRUE(leftovers(root + "/my-skill").isEmpty());

    // Only on a file system without the swap can the final rename fail after the old version went to the Trash.
    m_ops.exchangeUnsupported = true;
    // The swap is turned off and the move onto the file is made to fail. Together these reach the
    // path where the old version goes to the Trash first and the move then fails.
    m_ops.failMovesTo = {file};
    LogCapture log;
    const auto moveFailed = replace();
    EXPECT_EQ(moveFailed.errorMessage, QStringLiteral("Atomic replace failed: move to destination failed"));
    // The old version is whole in the Trash; nothing is left beside the destination.
    EXPECT_EQ(readFile(trashedPath(m_home, "SKILL.md")), "old");
    // The folder ends up empty: neither the old file nor any staging is left in it.
    EXPECT_TRUE(namesIn(root + "/my-skill").isEmpty());
    EXPECT_TRUE(log.contains("Atomic replace move failed"));
}

TEST_F(InstallServiceTest, FolderReplaceSendsTheOldVersionWithUserFilesToTheTrash)
{
    const QString root = path("skills");
    const QString skill = root + "/my-skill";
    ASSERT_TRUE(writeFile(skill + "/SKILL.md", "old"));
    ASSERT_TRUE(writeFile(skill + "/my-notes.md", "added by the user"));
    // The payload has no my-notes.md. The user's file is not merged into the new version; it
    // leaves with the old folder.
    const auto result = installOne(folder("my-skill", {{"SKILL.md", "new"}, {"scripts/run.sh", "echo"}}),
                                   target(root, skill), InstallConflictPolicy::replace);
    EXPECT_TRUE(result.replaced);
    EXPECT_EQ(result.installedPath, skill);
    EXPECT_EQ(namesIn(skill), (QStringList{"SKILL.md", "scripts"}));
    EXPECT_EQ(readFile(skill + "/SKILL.md"), "new");
    // Only the component remains in root, so neither the folder staging nor a backup of the old
    // folder is left.
    EXPECT_EQ(namesIn(root), QStringList{"my-skill"});
    EXPECT_EQ(readFile(trashedPath(m_home, "my-skill") + "/my-notes.md"), "added by the user");

    // Without a policy argument the install uses skip, so the existing folder keeps the "new"
    // content.
    const auto skipped = installOne(folder("my-skill", {{"SKILL.md", "newer"}}), target(root, skill));
    EXPECT_TRUE(skipped.skipped);
    EXPECT_EQ(readFile(skill + "/SKILL.md"), "new");
}

TEST_F(InstallServiceTest, FolderReplaceFailuresLeaveTheOldComponentAndNoStaging)
{
    const QString root = path("skills");
    const QString skill = root + "/my-skill";
    ASSERT_TRUE(writeFile(skill + "/SKILL.md", "old"));
    const auto payload = folder("my-skill", {{"SKILL.md", "new"}, {"scripts/run.sh", "echo"}});
    const auto replace = [&](const RemoteFolderPayload &what) {
        return installOne(what, target(root, skill), InstallConflictPolicy::replace);
    };

    // With one write allowed, SKILL.md is written and scripts/run.sh fails.
    m_ops.writesBeforeFailure = 1; // the copy fails half-way
    const auto halfWay = replace(payload);
    m_ops.writesBeforeFailure = -1;
    m_trash.refuse = {skill};
    const auto trashRefused = replace(payload);
    m_trash.refuse.clear();
    // Nothing accepted to write: an empty folder never replaces a component.
    const auto empty = replace(folder("my-skill", {{"../up", "x"}}));
    // Each failure, whatever its cause, leaves the old SKILL.md whole and nothing else in root.
    for (const auto &failed : {halfWay, trashRefused, empty}) {
        EXPECT_TRUE(failed.errorMessage.value_or("").startsWith("Atomic replace failed: "))
            << failed.errorMessage->toStdString();
        EXPECT_EQ(namesIn(root), QStringList{"my-skill"});
        EXPECT_EQ(readFile(skill + "/SKILL.md"), "old");
    }
    // None of these failures sent the old folder to the Trash.
    EXPECT_TRUE(trashedNames(m_home).isEmpty());

    m_ops.exchangeUnsupported = true;
    // Without the swap, the old folder goes to the Trash before the move onto its name, so a
    // failed move leaves root empty.
    m_ops.failMovesTo = {skill};
    const auto moveFailed = replace(payload);
    EXPECT_TRUE(moveFailed.errorMessage->startsWith("Atomic replace failed: Cannot move"));
    EXPECT_TRUE(namesIn(root).isEmpty());
    EXPECT_EQ(readFile(trashedPath(m_home, "my-skill") + "/SKILL.md"), "old");
}

TEST_F(InstallServiceTest, LinkedGlobalSkillsFolderChangesOnlyTheReplacedComponent)
{
    // The global skills folder is a link into a git repository that holds other skills too.
    const QString repository = path("dotfiles");
    makeRepository(repository);
    ASSERT_TRUE(writeFile(repository + "/skills/lint/SKILL.md", "old lint"));
    ASSERT_TRUE(writeFile(repository + "/skills/review/SKILL.md", "review"));
    git({"-C", repository, "add", "."});
    git({"-C", repository, "commit", "-q", "-m", "skills"});
    const QString skills = path(".claude/skills");
    // ~/.claude/skills is a link to the repository's skills folder, so the install reaches the
    // repository only through that link.
    ASSERT_TRUE(makeLink(repository + "/skills", skills));

    const auto result = installOne(folder("lint", {{"SKILL.md", "new lint"}}), target(skills, skills + "/lint"),
                                   InstallConflictPolicy::replace);
    EXPECT_TRUE(result.replaced) << result.errorMessage.value_or("").toStdString();
    // The link itself is kept. The replace works inside the folder it points to and does not put a
    // new folder in the link's place.
    EXPECT_TRUE(QFileInfo(skills).isSymLink());
    EXPECT_EQ(readFile(repository + "/skills/lint/SKILL.md"), "new lint");
    // Git status shows a single modified file, so the replace leaves no untracked staging or other
    // files in the repository.
    EXPECT_EQ(git({"-C", repository, "status", "--porcelain"}).trimmed(), QStringLiteral("M skills/lint/SKILL.md"));
    EXPECT_EQ(readFile(trashedPath(m_home, "lint") + "/SKILL.md"), "old lint");
}

// ---- Folder install layouts

TEST_F(InstallServiceTest, ParentFolderLayout)
{
    const QString root = path("p/.claude");
    // A command target names a file, so the folder payload is written into that file's parent, and
    // the parent is what the result reports as installed.
    const auto command = installOne(folder("review", {{"review.md", "r"}, {"notes/extra.md", "e"}}),
                                    target(root, root + "/commands/review.md", ToolCategory::command));
    EXPECT_TRUE(command.success);
    EXPECT_EQ(command.installedPath, root + "/commands");
    EXPECT_EQ(readFile(root + "/commands/notes/extra.md"), "e");

    // Every file already there under skip: nothing written, skipped.
    const auto again = installOne(folder("review", {{"review.md", "changed"}}),
                                  target(root, root + "/commands/review.md", ToolCategory::command));
    EXPECT_TRUE(again.skipped);
    EXPECT_EQ(readFile(root + "/commands/review.md"), "r");

    // A category folder named after its category spreads its children into it.
    const auto pack = installOne(folder("skills", {{"alpha/SKILL.md", "a"}}), target(root, root + "/skills/skills"));
    EXPECT_EQ(pack.installedPath, root + "/skills");
    EXPECT_TRUE(QFileInfo(root + "/skills/alpha/SKILL.md").isFile());

    // Under replace an existing item at a file's place goes to the Trash, a folder with its contents.
    QDir(root + "/commands/notes").removeRecursively();
    // A folder now holds the place of the file extra.md, and it contains a file of its own.
    ASSERT_TRUE(writeFile(root + "/commands/notes/extra.md/inside", "user"));
    const auto replaced =
        installOne(folder("review", {{"notes/extra.md", "new"}}),
                   target(root, root + "/commands/review.md", ToolCategory::command), InstallConflictPolicy::replace);
    EXPECT_TRUE(replaced.success);
    EXPECT_EQ(readFile(root + "/commands/notes/extra.md"), "new");
    EXPECT_EQ(readFile(trashedPath(m_home, "extra.md") + "/inside"), "user");

    const auto escaping = installOne(folder("review", {{"../x", "x"}}),
                                     target(root, root + "/commands/review.md", ToolCategory::command));
    // The escaping file is refused by name, and nothing appears one level above the commands
    // folder.
    EXPECT_EQ(escaping.errorMessage, QStringLiteral("File escapes target: ../x"));
    EXPECT_FALSE(entryExists(root + "/x"));
}

TEST_F(InstallServiceTest, OwnFolderLayout)
{
    const QString root = path("skills");
    const auto written =
        installOne(folder("my-skill", {{"SKILL.md", "s"}, {"scripts/run.sh", "r"}}), target(root, root + "/my-skill"));
    EXPECT_TRUE(written.success);
    EXPECT_EQ(written.installedPath, root + "/my-skill");
    EXPECT_EQ(readFile(root + "/my-skill/scripts/run.sh"), "r");

    // A skill entry file keeps the own-folder layout even at a path named like the category folder.
    EXPECT_EQ(installOne(folder("skills", {{"SKILL.md", "s"}}), target(root, root + "/skills")).installedPath,
              root + "/skills");

    ASSERT_TRUE(writeFile(root + "/plain", "file"));
    // dir-file is a file, so it blocks target paths that go through it as well as the one it sits
    // on.
    ASSERT_TRUE(writeFile(root + "/dir-file", "file"));
    EXPECT_EQ(installOne(folder("plain", {{"SKILL.md", "s"}}), target(root, root + "/plain")).errorMessage,
              QStringLiteral("Cannot install folder: path is a file"));
    EXPECT_EQ(installOne(folder("x", {{"SKILL.md", "s"}}), target(root, root + "/dir-file/x")).errorMessage,
              QStringLiteral("Cannot install folder: path is a file"));
    // The refused install did not make the folder under the blocking file.
    EXPECT_FALSE(entryExists(root + "/dir-file/x"));

    // Some files refused, others written: reported as a partial failure naming the refused ones.
    LogCapture log;
    // Of three files, "a//b" fails the path rules. The other two are written, so the count reads 2
    // of 3 and the refused path is named.
    const auto partial = installOne(folder("tool", {{"SKILL.md", "s"}, {"a//b", "x"}, {"docs/x.md", "d"}}),
                                    target(root, root + "/tool"));
    EXPECT_FALSE(partial.success);
    EXPECT_EQ(partial.errorMessage, QStringLiteral("Installed 2 of 3 files; Invalid relative path: a//b"));
    EXPECT_TRUE(log.contains("Folder install had errors: Invalid relative path: a//b"));
    EXPECT_TRUE(QFileInfo(root + "/tool/docs/x.md").isFile());

    // When no file is accepted, the message carries only the first refusal. The target folder is
    // never made, and its staging is removed.
    const auto allFailed = installOne(folder("bad", {{"../a", "x"}, {"/b", "x"}}), target(root, root + "/bad"));
    EXPECT_EQ(allFailed.errorMessage, QStringLiteral("File escapes target: ../a"));
    EXPECT_FALSE(entryExists(root + "/bad"));
    EXPECT_TRUE(leftovers(root).isEmpty());
}

TEST_F(InstallServiceTest, LinkedFoldersInsideTheTargetNeverCarryAWriteOut)
{
    const QString root = path("p/.claude");
    const QString outside = path("outside");
    QDir().mkpath(outside);
    // notes inside the commands folder is a link to a folder outside, so a file under notes would
    // be written outside the target.
    ASSERT_TRUE(makeLink(outside, root + "/commands/notes"));
    const auto command = installOne(folder("review", {{"notes/x.md", "x"}}),
                                    target(root, root + "/commands/review.md", ToolCategory::command));
    EXPECT_EQ(command.errorMessage, QStringLiteral("File escapes target: notes/x.md"));

    ASSERT_TRUE(makeLink(outside, root + "/skills/alpha"));
    const auto collection = install(folder("pack", {{"alpha/SKILL.md", "a"}, {"beta/SKILL.md", "b"}}),
                                    {target(root, root + "/skills/pack")});
    ASSERT_EQ(collection.results.size(), 2);
    // Only the child whose folder is a link fails. Its sibling beta is still installed.
    EXPECT_EQ(collection.results[0].errorMessage, QStringLiteral("Collection child install failed"));
    EXPECT_TRUE(collection.results[1].success);
    EXPECT_TRUE(namesIn(outside).isEmpty());
}

TEST_F(InstallServiceTest, WriteFailuresBecomeTheirTexts)
{
    const QString root = path("skills");
    m_ops.writesBeforeFailure = 0;
    const auto file = installOne(remoteFile("SKILL.md", "x"), target(root, root + "/a"));
    // A single file is staged beside its destination as ".SKILL.md.staging-…" in the target
    // folder, and the failure message names that staging path.
    EXPECT_TRUE(file.errorMessage->startsWith(QStringLiteral("Failed to write: Disk full writing ") + root +
                                              "/a/.SKILL.md.staging-"))
        << file.errorMessage->toStdString();
    // The write counter is cleared so that the one allowed write counts from this install.
    // SKILL.md is written, and c.md fails in the folder's staging ".b.staging-…", which sits in
    // the parent.
    m_ops.writes = 0;
    m_ops.writesBeforeFailure = 1;
    const auto folderResult = installOne(folder("b", {{"SKILL.md", "x"}, {"c.md", "y"}}), target(root, root + "/b"));
    EXPECT_TRUE(folderResult.errorMessage->startsWith(QStringLiteral("Failed to write c.md: Disk full writing ") +
                                                      root + "/.b.staging-"))
        << folderResult.errorMessage->toStdString();
    // A fresh install is put together aside: a failure leaves neither half a component, nor its staging, nor a folder
    // it made.
    EXPECT_FALSE(entryExists(root + "/a"));
    EXPECT_FALSE(entryExists(root + "/b"));
    EXPECT_TRUE(leftovers(root).isEmpty());
}

// A real full disk (no fake failures): every install onto it fails with the system's words, writes no empty or cut
// file in the target and keeps what was there.
TEST_F(InstallServiceTest, AnInstallOntoAFullDiskFailsInTheSystemsWords)
{
    SmallVolume volume(path("vol"));
    if (!volume.isMounted()) {
        GTEST_SKIP() << "mounting a volume is not permitted here";
    }
    const QString root = volume.path("skills");
    ASSERT_TRUE(writeFile(root + "/kept/SKILL.md", "old"));
    // The volume is filled before any install, so writes with bodies of 6000 bytes cannot
    // complete.
    ASSERT_TRUE(volume.fill());
    const QByteArray body(6000, 'b');

    // The four installs are a fresh file, a fresh folder, a file replace and a folder replace.
    // Each must fail with the system's message.
    const InstallTargetResult results[] = {
        installOne(remoteFile("SKILL.md", body), target(root, root + "/a")),
        installOne(folder("b", {{"SKILL.md", body}, {"c.md", body}}), target(root, root + "/b")),
        installOne(remoteFile("SKILL.md", body), target(root, root + "/kept"), InstallConflictPolicy::replace),
        installOne(folder("kept", {{"SKILL.md", body}}), target(root, root + "/kept"), InstallConflictPolicy::replace),
    };
    for (const InstallTargetResult &result : results) {
        EXPECT_FALSE(result.success);
        EXPECT_TRUE(result.errorMessage.value_or(QString()).contains("No space left on device"))
            << result.errorMessage.value_or(QString()).toStdString();
    }
    EXPECT_FALSE(entryExists(root + "/a/SKILL.md"));
    EXPECT_FALSE(entryExists(root + "/b"));
    EXPECT_EQ(readFile(root + "/kept/SKILL.md"), "old");
    EXPECT_TRUE(leftovers(root).isEmpty());
    EXPECT_TRUE(leftovers(root + "/kept").isEmpty());
}

// A disk with some room, but less than the write needs, runs out part-way through it: told in the system's words as a
// full one is, with no folder the install made left behind (a scan would list it) and every folder and component that
// was there kept whole.
TEST_F(InstallServiceTest, AnInstallThatRunsOutOfDiskPartWaySaysSoAndLeavesNoFolderItMade)
{
    SmallVolume volume(path("vol"), "size=100k");
    if (!volume.isMounted()) {
        GTEST_SKIP() << "mounting a volume is not permitted here";
    }
    const QString provider = volume.path(".claude");
    ASSERT_TRUE(writeFile(provider + "/skills/kept/SKILL.md", "old"));
    ASSERT_TRUE(QDir().mkpath(provider + "/skills/empty"));
    // 150 KiB does not fit on a 100k volume at all. Three 60 KiB parts total 180 KiB, so a folder
    // of them runs out after at most the first one or two.
    const QByteArray big(150 * 1024, 'b');
    const QByteArray part(60 * 1024, 'p');
    const auto three = [&](const QString &name) {
        return folder(name, {{"a.md", part}, {"b.md", part}, {"c.md", part}});
    };
    struct Case {
        const char *what;
        RemoteItemPayload payload;
        InstallTargetOption target;
        InstallConflictPolicy policy;
        QString start;
    };
    // Every expected message begins with the path the write was failing on. A single file is
    // staged beside its destination. A folder install for a command writes review.md under its
    // final name, with no staging in the message.
    const Case cases[] = {
        {"a file in a folder of its own", remoteFile("SKILL.md", big), target(provider, provider + "/skills/new"),
         InstallConflictPolicy::skip, "Failed to write: Cannot write " + provider + "/skills/new/.SKILL.md.staging-"},
        {"a file in a folder that was there", remoteFile("SKILL.md", big), target(provider, provider + "/skills/empty"),
         InstallConflictPolicy::skip, "Failed to write: Cannot write " + provider + "/skills/empty/.SKILL.md.staging-"},
        {"a file in a category folder of its own", remoteFile("review.md", big),
         target(provider, provider + "/agents/review.md", ToolCategory::agent), InstallConflictPolicy::skip,
         "Failed to write: Cannot write " + provider + "/agents/.review.md.staging-"},
        {"a folder of several files", three("pack"), target(provider, provider + "/skills/pack"),
         InstallConflictPolicy::skip, "Failed to write "},
        {"a folder written file by file", folder("review", {{"review.md", big}}),
         target(provider, provider + "/commands/review.md", ToolCategory::command), InstallConflictPolicy::skip,
         "Failed to write review.md: Cannot write " + provider + "/commands/review.md: "},
        {"a file replacing a component", remoteFile("SKILL.md", big), target(provider, provider + "/skills/kept"),
         InstallConflictPolicy::replace, "Atomic replace failed: Cannot write " + provider + "/skills/kept/.SKILL.md"},
        {"a folder replacing a component", three("kept"), target(provider, provider + "/skills/kept"),
         InstallConflictPolicy::replace, "Atomic replace failed: Failed to write "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const InstallTargetResult result = installOne(c.payload, c.target, c.policy);
        const QString message = result.errorMessage.value_or(QString());
        EXPECT_FALSE(result.success);
        EXPECT_TRUE(message.startsWith(c.start) && message.endsWith(": No space left on device"))
            << message.toStdString();
        // Folders the failed install made, such as agents, commands, new or pack, are gone. The
        // empty folder and the kept component that were there before remain.
        EXPECT_EQ(namesIn(provider), QStringList{"skills"});
        EXPECT_EQ(namesIn(provider + "/skills"), (QStringList{"empty", "kept"}));
    }
    // A collection none of whose children fits: the category folder made for them goes too.
    const auto collection = install(folder("pack", {{"alpha/SKILL.md", big}, {"beta/SKILL.md", big}}),
                                    {target(provider, provider + "/rules/pack")});
    EXPECT_EQ(collection.failed(), 2);
    EXPECT_EQ(namesIn(provider), QStringList{"skills"});
    EXPECT_EQ(namesIn(provider + "/skills/kept"), QStringList{"SKILL.md"});
    EXPECT_EQ(readFile(provider + "/skills/kept/SKILL.md"), "old");
    // No case, not even a replace, reached the point of sending anything to the Trash.
    EXPECT_TRUE(m_trash.trashed.isEmpty());
}

// ---- Collections

TEST_F(InstallServiceTest, CollectionInstallsEachChildBesideTheTargetPath)
{
    const auto collection =
        folder("my-pack", {{"README.md", "r"}, {"alpha/SKILL.md", "a"}, {"beta/scripts/run.sh", "b"}});
    const auto a = target(path("A/skills"), path("A/skills/my-pack"));
    const auto b = target(path("B/skills"), path("B/skills/my-pack"), ToolCategory::skill, false);
    const auto c = target(path("C/skills"), path("C/skills/my-pack"));
    // Each child of the collection gets its own result for each enabled target: 2 children × 2
    // enabled targets make 4 results. The top-level README.md is not installed.
    const auto summary = install(collection, {a, b, c});
    ASSERT_EQ(summary.results.size(), 4);
    // Here totalRequested is 2, although three targets were given.
    EXPECT_EQ(summary.totalRequested, 2);
    const QStringList expected = {path("A/skills/alpha"), path("A/skills/beta"), path("C/skills/alpha"),
                                  path("C/skills/beta")};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(summary.results[i].installedPath, expected[i]);
    }
    EXPECT_EQ(readFile(path("C/skills/beta/scripts/run.sh")), "b");
    EXPECT_EQ(namesIn(path("A/skills")), (QStringList{"alpha", "beta"}));
    // The disabled target's root is never made.
    EXPECT_FALSE(entryExists(path("B")));

    const auto onlyDisabled = install(collection, {b});
    ASSERT_EQ(onlyDisabled.results.size(), 1);
    // With no enabled target, one failure result stands for the whole collection instead of one
    // per child.
    EXPECT_EQ(onlyDisabled.results[0].errorMessage, QStringLiteral("No enabled target available"));
    EXPECT_TRUE(install(collection, {}).results.isEmpty());

    // Skip: all of alpha is there (skipped, target path reported), beta gets its new file.
    const auto skipped = install(folder("my-pack", {{"alpha/SKILL.md", "new"}, {"beta/other.md", "o"}}), {a});
    EXPECT_TRUE(skipped.results[0].skipped);
    EXPECT_EQ(skipped.results[0].installedPath, a.targetPath);
    EXPECT_TRUE(skipped.results[1].success && !skipped.results[1].skipped);
    EXPECT_EQ(readFile(path("A/skills/alpha/SKILL.md")), "a");

    // Replace: the file is replaced (old one to the Trash) and reported as a plain success; a folder in a file's
    // place is left alone.
    QFile::remove(path("A/skills/beta/other.md"));
    // A folder now stands where beta's file must go.
    ASSERT_TRUE(QDir().mkpath(path("A/skills/beta/other.md")));
    const auto replaced = install(folder("my-pack", {{"alpha/SKILL.md", "new"}, {"beta/other.md", "o"}}), {a},
                                  InstallConflictPolicy::replace);
    // Under replace, a collection child that replaced its file is reported as a success, not as
    // replaced.
    EXPECT_TRUE(replaced.results[0].success && !replaced.results[0].replaced);
    EXPECT_EQ(readFile(path("A/skills/alpha/SKILL.md")), "new");
    EXPECT_EQ(readFile(trashedPath(m_home, "SKILL.md")), "a");
    // A folder in a file's place is not sent to the Trash for a collection child; that child fails
    // instead.
    EXPECT_EQ(replaced.results[1].errorMessage, QStringLiteral("Collection child install failed"));
}

TEST_F(InstallServiceTest, ReplacesAndChildGroupsMissingSomeFilesArePartialResults)
{
    const QString root = path("skills");
    ASSERT_TRUE(writeFile(root + "/tool/SKILL.md", "old"));
    ASSERT_TRUE(writeFile(root + "/alpha/SKILL.md", "old"));
    // alpha already has a folder named notes.md, so the collection's file of that name cannot take
    // its place.
    ASSERT_TRUE(QDir().mkpath(root + "/alpha/notes.md"));
    const QString withNul = QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b.md");
    struct Case {
        RemoteFolderPayload payload;
        QString targetPath;
        QString message;
    };
    const Case cases[] = {
        // A folder replace leaves out what the path rules refuse, a NUL shown rather than cutting the text.
        {folder("tool", {{"SKILL.md", "new"}, {"../x", "x"}, {"/abs", "x"}, {withNul, "x"}}), root + "/tool",
         QStringLiteral("Installed 1 of 4 files; File escapes target: ../x, Invalid relative path: /abs, "
                        "Invalid relative path: a\u2400b.md")},
        // A child group of a collection whose file could not take its place.
        {folder("pack", {{"alpha/SKILL.md", "new"}, {"alpha/notes.md", "n"}, {"beta/SKILL.md", "b"}}), root + "/pack",
         QStringLiteral("Installed 1 of 2 files; A folder is in the way of notes.md")},
    };
    for (const Case &c : cases) {
        LogCapture log;
        const auto summary = install(c.payload, {target(root, c.targetPath)}, InstallConflictPolicy::replace);
        ASSERT_FALSE(summary.results.isEmpty());
        EXPECT_FALSE(summary.results[0].success);
        EXPECT_EQ(summary.results[0].errorMessage, c.message);
        // The log line holds the whole list too.
        EXPECT_TRUE(log.contains(QStringLiteral("had errors: ") + c.message.section(QStringLiteral("; "), 1)));
    }
    // The accepted files were still written in both cases, and no staging is left in root.
    EXPECT_EQ(readFile(root + "/tool/SKILL.md"), "new");
    EXPECT_EQ(readFile(root + "/alpha/SKILL.md"), "new");
    EXPECT_TRUE(leftovers(root).isEmpty());
}

TEST_F(InstallServiceTest, FolderWithEntryFileAndSubfoldersIsOneComponent)
{
    const QString root = path("skills");
    // A SKILL.md at the top makes this a single component, even with subfolders, so it is not
    // installed as a collection of scripts and references.
    const auto summary = install(folder("tool", {{"SKILL.md", "s"}, {"scripts/a.sh", "a"}, {"references/b.md", "b"}}),
                                 {target(root, root + "/tool")});
    ASSERT_EQ(summary.results.size(), 1);
    EXPECT_EQ(summary.results[0].installedPath, root + "/tool");
    EXPECT_EQ(namesIn(root), QStringList{"tool"});
}

} // namespace
} // namespace mivolk::test
