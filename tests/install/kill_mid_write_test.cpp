// Every write that puts a component in place, killed at each rename it makes: the destination always holds the old
// or the new version whole, a moved source is whole or already in the Trash, and after the start-up sweep of a
// restart no staging is left and the project lists the component once.
//
// The kill comes from strace, which sends SIGKILL at the Nth call of one system call in the child that does the
// write (tests/support/apps/write_child.cpp). Each count is tried until the child outlives it, for each of the three
// rename calls, so every rename of the write is a kill point whatever call glibc and Qt choose for it; and for
// linkat, with which an atomic write gives a new file its name, so that a write of several new files is also cut
// between two of them.
#include "platform/qt_trash.h"
#include "projects/component_test_support.h"
#include "projects/project_component_scanner.h"
#include "projects/provider_target_paths.h"
#include "projects/staging_sweep.h"

#include <QtCore/QDirIterator>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QStandardPaths>

#include <gtest/gtest.h>

#include <functional>

namespace mivolk::test {
namespace {

using Tree = QMap<QString, QByteArray>; // relative path -> content ("/" for a folder); empty: nothing there

Tree treeAt(const QString &path)
{
    Tree tree;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        return tree;
    }
    if (!info.isDir()) {
        tree.insert(QStringLiteral("."), readFile(path));
        return tree;
    }
    tree.insert(QStringLiteral("."), "/");
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next();
        tree.insert(QDir(path).relativeFilePath(entry), it.fileInfo().isDir() ? QByteArray("/") : readFile(entry));
    }
    return tree;
}

const Tree kOldSkill = {{".", "/"}, {"SKILL.md", "old"}, {"notes.md", "old notes"}};
const Tree kNewSkill = {{".", "/"}, {"SKILL.md", "new"}, {"scripts", "/"}, {"scripts/run.sh", "new run"}};

void writeTree(const QString &path, const Tree &tree)
{
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        const QString at = it.key() == u"." ? path : path + QLatin1Char('/') + it.key();
        if (it.value() == "/") {
            QDir().mkpath(at);
        } else {
            writeFile(at, it.value());
        }
    }
}

struct Scenario {
    const char *name;
    QStringList childArguments;
    QString destination;
    Tree oldDestination; // empty: a fresh write
    QString movedSource; // a move's source, which must stay whole or be in the Trash
    ToolCategory category = ToolCategory::skill;
    std::function<void()> setUp; // lays out everything but the destination
};

class KillMidWriteTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        m_strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        if (m_strace.isEmpty() || QProcess::execute(m_strace, {"-qq", "-o", "/dev/null", "true"}) != 0) {
            GTEST_SKIP() << "strace cannot trace here; scripts/install-deps.sh installs it";
        }
    }

    QString path(const QString &relative) const { return m_home.path(relative); }
    QString project() const { return path(QStringLiteral("p")); }

    // Runs the write, killed at the Nth call of syscall; true when it ran to its end.
    bool runKilledAt(const Scenario &scenario, const QString &syscall, int n)
    {
        QProcess child;
        child.setProgram(m_strace);
        child.setArguments(QStringList{"-f", "-qq", "-o", "/dev/null", "-e", "trace=rename,renameat,renameat2,linkat",
                                       "-e", QStringLiteral("inject=%1:signal=KILL:when=%2").arg(syscall).arg(n),
                                       QStringLiteral(MIVOLK_WRITE_CHILD)} +
                           scenario.childArguments);
        // LeakSanitizer cannot run under ptrace: in a sanitized build it would end every traced child at its exit,
        // before its "done" leaves the buffer, and each kill point would look like a kill.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString sanitizerOptions = environment.value(QStringLiteral("ASAN_OPTIONS"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"), sanitizerOptions.isEmpty()
                                                               ? QStringLiteral("detect_leaks=0")
                                                               : sanitizerOptions + QStringLiteral(":detect_leaks=0"));
        child.setProcessEnvironment(environment);
        child.start();
        EXPECT_TRUE(child.waitForFinished(60000)) << scenario.name;
        const QByteArray output = child.readAllStandardOutput().trimmed();
        if (output == "done") {
            return true;
        }
        EXPECT_TRUE(output.isEmpty()) << scenario.name << ": " << output.constData();
        EXPECT_NE(child.exitCode(), 0) << scenario.name;
        return false;
    }

    void reset(const Scenario &scenario)
    {
        for (const QString &folder : {QStringLiteral("p"), QStringLiteral("q"), QStringLiteral("src"),
                                      QStringLiteral(".claude"), QStringLiteral(".local/share/Trash")}) {
            QDir(path(folder)).removeRecursively();
        }
        QDir().mkpath(project());
        scenario.setUp();
        if (!scenario.oldDestination.isEmpty()) {
            writeTree(scenario.destination, scenario.oldDestination);
        }
    }

    // What a restart finds: staging swept to the Trash, then one component where the write went.
    void checkAfterRestart(const Scenario &scenario, const std::string &where)
    {
        QtTrash trash;
        const QStringList folders = {QFileInfo(scenario.destination).absolutePath(), path(".claude/skills")};
        const StagingSweepResult swept =
            sweepLeftoverStaging(folders, QDateTime::currentDateTimeUtc().addSecs(5), trash);
        EXPECT_TRUE(swept.failed.isEmpty()) << where;
        for (const QString &folder : folders) {
            const QStringList left = namesIn(folder).filter(QRegularExpression(QStringLiteral("staging|tmp")));
            EXPECT_TRUE(left.isEmpty()) << where << ": " << left.join(u' ').toStdString();
        }
        const QList<ProjectComponent> found = MultiProviderProjectScanner().scanProject(project());
        const auto ofCategory = std::count_if(found.cbegin(), found.cend(), [&](const ProjectComponent &component) {
            return component.category == scenario.category;
        });
        if (scenario.oldDestination.isEmpty() && treeAt(scenario.destination).isEmpty()) {
            EXPECT_EQ(ofCategory, 0) << where;
        } else {
            EXPECT_EQ(ofCategory, 1) << where;
        }
    }

    void runEveryKillPoint(const Scenario &scenario, const Tree &newDestination)
    {
        int kills = 0;
        for (const QString &syscall : {QStringLiteral("rename"), QStringLiteral("renameat"),
                                       QStringLiteral("renameat2"), QStringLiteral("linkat")}) {
            for (int n = 1; n < 100; ++n) {
                reset(scenario);
                const Tree movedBefore = treeAt(scenario.movedSource);
                const bool finished = runKilledAt(scenario, syscall, n);
                const std::string where =
                    std::string(scenario.name) + ", killed at " + syscall.toStdString() + " #" + std::to_string(n);
                const Tree destination = treeAt(scenario.destination);
                EXPECT_TRUE(destination == scenario.oldDestination || destination == newDestination) << where;
                if (!scenario.movedSource.isEmpty()) {
                    const Tree source = treeAt(scenario.movedSource);
                    const QStringList inTrash = trashedNames(m_home);
                    const bool trashed = source.isEmpty() && destination == newDestination &&
                                         std::any_of(inTrash.cbegin(), inTrash.cend(), [&](const QString &name) {
                                             return treeAt(trashedPath(m_home, name)) == movedBefore;
                                         });
                    EXPECT_TRUE(source == movedBefore || trashed) << where;
                }
                if (finished) {
                    EXPECT_EQ(destination, newDestination) << where;
                    checkAfterRestart(scenario, where);
                    break;
                }
                ++kills;
                checkAfterRestart(scenario, where);
            }
        }
        EXPECT_GT(kills, 0) << scenario.name << ": no rename was ever reached";
    }

    QString m_strace;
};

TEST_F(KillMidWriteTest, EveryComponentWriteKeepsAWholeVersion)
{
    const QString skills = project() + QStringLiteral("/.claude/skills");
    const QString lint = skills + QStringLiteral("/lint");
    const auto sourceAt = [&](const QString &folder) { return [=] { writeTree(folder, kNewSkill); }; };
    const Scenario scenarios[] = {
        {"copy with overwrite",
         {"copy", path("src/lint"), project()},
         lint,
         kOldSkill,
         {},
         ToolCategory::skill,
         sourceAt(path("src/lint"))},
        {"library move",
         {"move", path(".claude/skills/lint"), project()},
         lint,
         kOldSkill,
         path(".claude/skills/lint"),
         ToolCategory::skill,
         sourceAt(path(".claude/skills/lint"))},
        {"shared project copy",
         {"shared-copy", path("q/.claude/skills/lint"), project()},
         lint,
         kOldSkill,
         {},
         ToolCategory::skill,
         sourceAt(path("q/.claude/skills/lint"))},
        {"install replace of a folder",
         {"install-folder", project() + "/.claude", lint, "replace"},
         lint,
         kOldSkill,
         {},
         ToolCategory::skill,
         [] {}},
        {"fresh install of a folder",
         {"install-folder", project() + "/.claude", lint, "skip"},
         lint,
         {},
         {},
         ToolCategory::skill,
         [] {}},
    };
    for (const Scenario &scenario : scenarios) {
        runEveryKillPoint(scenario, kNewSkill);
    }

    const QString review = project() + QStringLiteral("/.claude/agents/review.md");
    const Scenario file = {"install replace of a file",
                           {"install-file", project() + "/.claude", review},
                           review,
                           {{".", "old"}},
                           {},
                           ToolCategory::agent,
                           [] {}};
    runEveryKillPoint(file, {{".", "new"}});
}

} // namespace
} // namespace mivolk::test
