#include "projects/component_placement.h"

#include "component_test_support.h"
#include "support/child_test.h"
#include "support/failing_file_operations.h"
#include "support/ordinary_user.h"

#include "base/path_utils.h"
#include "projects/project_paths.h"
#include "projects/staging_sweep.h"

#include <QtCore/QScopeGuard>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <vector>

using namespace mivolk;

namespace {

class ComponentPlacementTest : public test::TempHomeTest {
protected:
    QString path(const char *relative) const { return m_home.path(QString::fromUtf8(relative)); }
    test::RecordingTrash m_trash;
};

} // namespace

TEST_F(ComponentPlacementTest, PlacesANewCopyAndLeavesNoStagingBehind)
{
    ASSERT_TRUE(test::copyOwnComponent("skills/release-notes", path("global/release-notes")));
    ASSERT_TRUE(test::writeFile(path("global/review.md"), "agent"));

    ASSERT_TRUE(placeComponentCopy(path("global/release-notes"), path("p/.claude/skills/release-notes"), false, m_trash)
                    .has_value());
    ASSERT_TRUE(
        placeComponentCopy(path("global/review.md"), path("p/.claude/agents/review.md"), false, m_trash).has_value());

    EXPECT_EQ(test::readFile(path("p/.claude/skills/release-notes/scripts/collect.py")),
              test::readFile(test::ownComponent(QStringLiteral("skills/release-notes/scripts/collect.py"))));
    EXPECT_EQ(test::namesIn(path("p/.claude/skills")), QStringList{QStringLiteral("release-notes")});
    EXPECT_EQ(test::namesIn(path("p/.claude/agents")), QStringList{QStringLiteral("review.md")});
    EXPECT_TRUE(m_trash.trashed.isEmpty());
}

TEST_F(ComponentPlacementTest, ReplacingTrashesTheOldOneOnlyAfterTheCopyIsComplete)
{
    ASSERT_TRUE(test::writeFile(path("new/lint/SKILL.md"), "new"));
    ASSERT_TRUE(test::writeFile(path("p/skills/lint/SKILL.md"), "old"));
    ASSERT_TRUE(test::writeFile(path("p/skills/lint/notes.md"), "old notes"));

    // Refused without permission to replace: the old one stays, the staged copy is dropped.
    const auto refused = placeComponentCopy(path("new/lint"), path("p/skills/lint"), false, m_trash);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().failure, PlacementFailure::copy);
    EXPECT_EQ(test::namesIn(path("p/skills")), QStringList{QStringLiteral("lint")});

    ASSERT_TRUE(placeComponentCopy(path("new/lint"), path("p/skills/lint"), true, m_trash).has_value());
    EXPECT_EQ(test::readFile(path("p/skills/lint/SKILL.md")), "new");
    EXPECT_FALSE(QFileInfo::exists(path("p/skills/lint/notes.md")));
    EXPECT_EQ(m_trash.trashed, QStringList{path("p/skills/lint")});
    EXPECT_EQ(test::readFile(test::trashedPath(m_home, QStringLiteral("lint/notes.md"))), "old notes");
    EXPECT_EQ(test::namesIn(path("p/skills")), QStringList{QStringLiteral("lint")});
}

TEST_F(ComponentPlacementTest, AFailedCopyOrTrashLeavesTheOldComponentInPlace)
{
    ASSERT_TRUE(test::writeFile(path("p/skills/lint/SKILL.md"), "old"));
    ASSERT_TRUE(test::writeFile(path("bad/lint/SKILL.md"), "new"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("bad/lint/pipe")).constData(), 0600), 0);
    ASSERT_TRUE(test::writeFile(path("good/lint/SKILL.md"), "new"));

    const auto copyFailed = placeComponentCopy(path("bad/lint"), path("p/skills/lint"), true, m_trash);
    ASSERT_FALSE(copyFailed.has_value());
    EXPECT_EQ(copyFailed.error().failure, PlacementFailure::copy);

    m_trash.refuse = {path("p/skills/lint")};
    const auto trashFailed = placeComponentCopy(path("good/lint"), path("p/skills/lint"), true, m_trash);
    ASSERT_FALSE(trashFailed.has_value());
    EXPECT_EQ(trashFailed.error().failure, PlacementFailure::trash);

    const auto prepareFailed = placeComponentCopy(
        path("good/lint"), path("p/skills/other"), true, m_trash,
        [](const QString &) -> std::expected<void, QString> { return std::unexpected(QStringLiteral("no")); });
    ASSERT_FALSE(prepareFailed.has_value());
    EXPECT_EQ(prepareFailed.error().reason, QStringLiteral("no"));

    EXPECT_EQ(test::readFile(path("p/skills/lint/SKILL.md")), "old");
    EXPECT_EQ(test::namesIn(path("p/skills")), QStringList{QStringLiteral("lint")});
    EXPECT_TRUE(m_trash.trashed.isEmpty());
}

TEST_F(ComponentPlacementTest, FailuresInjectedThroughTheFileOperationsKeepTheOldComponent)
{
    ASSERT_TRUE(test::writeFile(path("p/skills/lint/SKILL.md"), "old"));
    ASSERT_TRUE(test::writeFile(path("good/lint/SKILL.md"), "new"));
    test::FailingFileOperations ops;

    ops.failCopies = true; // the copy fails half-way
    const auto copyFailed = placeComponentCopy(path("good/lint"), path("p/skills/lint"), true, m_trash, {}, ops);
    ASSERT_FALSE(copyFailed.has_value());
    EXPECT_EQ(copyFailed.error().failure, PlacementFailure::copy);
    EXPECT_EQ(test::namesIn(path("p/skills")), QStringList{QStringLiteral("lint")});
    EXPECT_EQ(test::readFile(path("p/skills/lint/SKILL.md")), "old");

    // With the swap there is no rename left to fail once the old version is in the Trash.
    ops.failCopies = false;
    ops.failMovesTo = {path("p/skills/lint")};
    EXPECT_TRUE(placeComponentCopy(path("good/lint"), path("p/skills/lint"), true, m_trash, {}, ops).has_value());
    EXPECT_EQ(test::readFile(path("p/skills/lint/SKILL.md")), "new");
    ASSERT_TRUE(test::writeFile(path("p/skills/lint/SKILL.md"), "old"));
    QDir(m_home.dataHome() + QStringLiteral("/Trash")).removeRecursively();

    // A file system without the swap: the old order, trash then rename. The final rename failing there leaves the
    // old version whole in the Trash and no staging.
    ops.exchangeUnsupported = true;
    const auto moveFailed = placeComponentCopy(path("good/lint"), path("p/skills/lint"), true, m_trash, {}, ops);
    ASSERT_FALSE(moveFailed.has_value());
    EXPECT_TRUE(test::namesIn(path("p/skills")).isEmpty());
    EXPECT_EQ(test::readFile(test::trashedPath(m_home, QStringLiteral("lint")) + QStringLiteral("/SKILL.md")), "old");
}

TEST_F(ComponentPlacementTest, SkillEntryFilesAreNamedInCapitals)
{
    struct Case {
        QStringList files;
        QStringList expected;
    };
    const Case cases[] = {
        {{"skill.md"}, {"SKILL.md"}},
        {{"Skill.MD", "notes.md"}, {"SKILL.md", "notes.md"}},
        {{"SKILL.md", "skill.md"}, {"SKILL.md", "skill.md"}},
        {{"readme.md"}, {"readme.md"}},
        {{}, {}},
    };
    int index = 0;
    for (const Case &c : cases) {
        const QString folder = m_home.path(QStringLiteral("skill%1").arg(index++));
        QDir().mkpath(folder);
        for (const QString &file : c.files) {
            ASSERT_TRUE(test::writeFile(folder + QLatin1Char('/') + file, file.toUtf8()));
        }
        ASSERT_TRUE(canonicalizeSkillEntryFile(folder).has_value()) << c.files.join(u',').toStdString();
        EXPECT_EQ(test::namesIn(folder), c.expected) << c.files.join(u',').toStdString();
    }
    EXPECT_EQ(test::readFile(m_home.path(QStringLiteral("skill1/SKILL.md"))), "Skill.MD");
    EXPECT_FALSE(canonicalizeSkillEntryFile(m_home.path(QStringLiteral("skill0/SKILL.md"))).has_value());
}

// A copy is placed only when it reads on its own from its place: every link in it that led somewhere from the source
// still does from the copy (through subfolders and linked folders, judged from the final place rather than the
// staging name), and for a move without what the move sends to the Trash. Otherwise nothing is placed and the
// reason names the link. "~" stands for the temp home.
TEST_F(ComponentPlacementTest, ACopyIsPlacedOnlyWhereEveryLinkThatLedSomewhereStillDoes)
{
    struct Link {
        const char *path; // inside the skill
        const char *text; // as stored
    };
    struct Case {
        const char *name; // the skill global/<name>, with SKILL.md and docs/real.md unless a link takes their place
        std::vector<Link> links;
        const char *copyRefusal;   // empty: the copy is placed
        const char *moveRefusal;   // the same, for a move that sends the listed path to the Trash
        bool listedAsLink = false; // listed as listed/<name>, a link to global/<name>
    };
    const Case cases[] = {
        {"inside", {{"SKILL.md", "docs/real.md"}}, "", ""},
        {"outside-stays", {{"SKILL.md", "~/dotfiles/a.md"}}, "", ""},
        {"already-dangling", {{"notes.md", "../../nowhere.md"}}, "", ""},
        {"climbs-back", {{"SKILL.md", "../climbs-back/docs/real.md"}}, "", ""},
        {"linked-folder-stays", {{"SKILL.md", "shared/a.md"}, {"shared", "~/dotfiles"}}, "", ""},
        {"relative-out",
         {{"SKILL.md", "../../dotfiles/a.md"}},
         "The link SKILL.md leads to ~/dotfiles/a.md, which a copy would not reach: a copy would lead nowhere",
         "The link SKILL.md leads to ~/dotfiles/a.md, which a copy would not reach: a copy would lead nowhere"},
        {"chain-out",
         {{"SKILL.md", "inner.md"}, {"inner.md", "../../dotfiles/a.md"}},
         "The link inner.md leads to ~/dotfiles/a.md, which a copy would not reach: a copy would lead nowhere",
         "The link inner.md leads to ~/dotfiles/a.md, which a copy would not reach: a copy would lead nowhere"},
        {"linked-folder-out",
         {{"SKILL.md", "refs/a.md"}, {"refs", "../../dotfiles"}},
         "The link refs leads to ~/dotfiles, which a copy would not reach: a copy would lead nowhere",
         "The link refs leads to ~/dotfiles, which a copy would not reach: a copy would lead nowhere"},
        {"deep-out",
         {{"refs/deep/a.md", "../../../../dotfiles/a.md"}},
         "The link refs/deep/a.md leads to ~/dotfiles/a.md, which a copy would not reach: a copy would lead nowhere",
         "The link refs/deep/a.md leads to ~/dotfiles/a.md, which a copy would not reach: a copy would lead nowhere"},
        {"into-itself",
         {{"SKILL.md", "~/global/into-itself/docs/real.md"}},
         "",
         "The link SKILL.md leads into ~/global/into-itself, which the move sends to the Trash: a copy would lead "
         "nowhere"},
        {"through-itself",
         {{"SKILL.md", "alias/docs/real.md"}, {"alias", "~/global/through-itself"}},
         "",
         "The link alias leads into ~/global/through-itself, which the move sends to the Trash: a copy would lead "
         "nowhere"},
        // Listed through a link: only the link goes to the Trash, the folder it leads to stays.
        {"listed-target", {{"SKILL.md", "~/global/listed-target/docs/real.md"}}, "", "", true},
        {"listed-link",
         {{"SKILL.md", "~/listed/listed-link/docs/real.md"}},
         "",
         "The link SKILL.md leads into ~/listed/listed-link, which the move sends to the Trash: a copy would lead "
         "nowhere",
         true},
        // The kernel fails at a missing part, even when a ".." after it would climb back to something there: the
        // copy's side has no build/, but has decoy/a.md where the text without build/.. would land.
        {"missing-then-up",
         {{"SKILL.md", "../../build/../decoy/a.md"}},
         "The link SKILL.md leads to ~/decoy/a.md, which a copy would not reach: a copy would lead nowhere",
         "The link SKILL.md leads to ~/decoy/a.md, which a copy would not reach: a copy would lead nowhere"},
        {"missing-then-up-deep",
         {{"refs/ref.md", "../../../build/../decoy/a.md"}},
         "The link refs/ref.md leads to ~/decoy/a.md, which a copy would not reach: a copy would lead nowhere",
         "The link refs/ref.md leads to ~/decoy/a.md, which a copy would not reach: a copy would lead nowhere"},
        // Names are bytes: a name that is not UTF-8 (an older system's Latin-1) is read as it is.
        {"latin-1", {{"menu.md", "~/dotfiles/caf\xe9.md"}}, "", ""},
    };
    // "~" as the temp home, in link texts (bytes) and in reasons.
    const auto bytes = [this](const char *text) {
        return QByteArray(text).replace('~', QFile::encodeName(m_home.home()));
    };
    const auto home = [this](const char *text) {
        return QString::fromUtf8(text).replace(QLatin1Char('~'), m_home.home());
    };
    ASSERT_TRUE(test::writeFile(path("dotfiles/a.md"), "a"));
    ASSERT_TRUE(test::writeFile(path("decoy/a.md"), "a"));
    ASSERT_TRUE(test::writeFile(path("copy/decoy/a.md"), "a"));
    ASSERT_TRUE(test::writeFile(path("move/decoy/a.md"), "a"));
    ASSERT_TRUE(QDir().mkpath(path("build")));
    const int latin = ::open(bytes("~/dotfiles/caf\xe9.md").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(latin, 0);
    ::close(latin);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = path("global/") + c.name;
        ASSERT_TRUE(test::writeFile(source + "/SKILL.md", "entry"));
        ASSERT_TRUE(test::writeFile(source + "/docs/real.md", "real"));
        for (const Link &link : c.links) {
            const QString at = source + '/' + link.path;
            QFile::remove(at);
            QDir().mkpath(QFileInfo(at).path());
            ASSERT_EQ(::symlink(bytes(link.text).constData(), QFile::encodeName(at).constData()), 0) << link.path;
        }
        const QString listed = c.listedAsLink ? path("listed/") + c.name : source;
        if (c.listedAsLink) {
            ASSERT_TRUE(test::makeLink(source, listed));
        }

        const auto check = [&](const std::expected<void, PlacementError> &result, const QString &refusal,
                               const QString &destination) {
            if (refusal.isEmpty()) {
                ASSERT_TRUE(result.has_value()) << result.error().reason.toStdString();
                for (const Link &link : c.links) {
                    EXPECT_EQ(readLinkTarget(destination + '/' + link.path).value_or("not a link"), bytes(link.text))
                        << "copied as the link it is";
                }
                EXPECT_EQ(test::readFile(destination + "/docs/real.md"), "real");
                return;
            }
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), (PlacementError{PlacementFailure::copy, refusal}));
            EXPECT_TRUE(test::namesIn(QFileInfo(destination).path()).filter(c.name).isEmpty()) << "no staging left";
        };
        const QString copy = path("copy/skills/") + c.name;
        const QString moved = path("move/skills/") + c.name;
        check(placeComponentCopy(source, copy, false, m_trash), home(c.copyRefusal), copy);
        check(placeComponentCopy(source, moved, false, m_trash, {}, listed), home(c.moveRefusal), moved);
    }
    EXPECT_TRUE(m_trash.trashed.isEmpty());
    ::unlink(bytes("~/dotfiles/caf\xe9.md").constData()); // the temp home is removed by names as text
}

// A copy is judged in its final shape: a skill's entry file is named "SKILL.md" before its links are followed, so a
// link to the old name would lead nowhere; and no reason names the staging name the copy was made under.
TEST_F(ComponentPlacementTest, ACopyIsJudgedInItsFinalShapeAndReasonsNameItsDestination)
{
    ASSERT_TRUE(test::writeFile(path("global/lower/skill.md"), "entry"));
    ASSERT_TRUE(test::makeLink(QStringLiteral("skill.md"), path("global/lower/README.md")));
    ASSERT_TRUE(test::writeFile(path("global/upper/SKILL.md"), "entry"));
    ASSERT_TRUE(test::makeLink(QStringLiteral("SKILL.md"), path("global/upper/README.md")));
    ASSERT_TRUE(test::writeFile(path("global/notes.md"), "not a folder"));
    const PrepareStagedCopy prepare = stagedCopyPreparation(ToolCategory::skill);

    const auto lower = placeComponentCopy(path("global/lower"), path("p/skills/lower"), false, m_trash, prepare);
    ASSERT_FALSE(lower.has_value());
    EXPECT_EQ(lower.error().reason, "The link README.md leads to " + path("global/lower/skill.md") +
                                        ", which a copy would not reach: a copy would lead nowhere");
    ASSERT_TRUE(placeComponentCopy(path("global/upper"), path("p/skills/upper"), false, m_trash, prepare));
    EXPECT_EQ(test::readFile(path("p/skills/upper/README.md")), "entry");

    const auto file = placeComponentCopy(path("global/notes.md"), path("p/skills/notes.md"), false, m_trash, prepare);
    ASSERT_FALSE(file.has_value());
    EXPECT_EQ(file.error().reason, "Cannot list " + path("p/skills/notes.md"));
    EXPECT_EQ(test::namesIn(path("p/skills")), QStringList{QStringLiteral("upper")});
}

// A component that is itself a link is copied as a link that leads where it did; a name in its target that is not
// UTF-8 (an older system's Latin-1) keeps its bytes.
TEST_F(ComponentPlacementTest, ALinkedComponentKeepsTheBytesOfItsTarget)
{
    const QByteArray latin = QFile::encodeName(path("global/docs/")) + "caf\xe9.md";
    ASSERT_TRUE(QDir().mkpath(path("global/docs")));
    const int file = ::open(latin.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ::close(file);
    ASSERT_EQ(::symlink("docs/caf\xe9.md", QFile::encodeName(path("global/menu.md")).constData()), 0);

    const auto placed = placeComponentCopy(path("global/menu.md"), path("p/agents/menu.md"), false, m_trash);
    EXPECT_TRUE(placed.has_value()) << placed.error().reason.toStdString();
    EXPECT_EQ(readLinkTarget(path("p/agents/menu.md")), latin);
    ::unlink(latin.constData()); // the temp home is removed by names as text
}

// A copy run writes nothing until it places, and then makes and places one copy at a time: no staged copy of a copy
// is on disk before the one ahead of it is in place. A copy that leads into another one of the run is placed after
// it, whatever the order they were added in.
TEST_F(ComponentPlacementTest, ACopyRunMakesEachCopyOnlyWhenItPlacesIt)
{
    const QStringList skills = {"uses-base", "base", "alone"};
    for (const QString &skill : skills) {
        ASSERT_TRUE(test::writeFile(path("global/") + skill + "/SKILL.md", skill.toUtf8()));
    }
    ASSERT_TRUE(test::writeFile(path("global/base/shared.md"), "shared"));
    ASSERT_TRUE(test::makeLink(QStringLiteral("../base/shared.md"), path("global/uses-base/shared.md")));

    ComponentCopyRun run(m_trash);
    std::vector<int> copies;
    for (const QString &skill : skills) {
        copies.push_back(run.add(path("global/") + skill, path("p/skills/") + skill, false));
    }
    EXPECT_FALSE(QFileInfo::exists(path("p"))) << "nothing written before the first placement";

    const std::vector<int> order = run.order(copies);
    EXPECT_EQ(order, (std::vector<int>{1, 0, 2})) << "what others lead into first";
    QStringList placed;
    for (const int position : order) {
        ASSERT_TRUE(run.place(copies[size_t(position)]).has_value());
        placed.append(skills[position]);
        placed.sort();
        EXPECT_EQ(test::namesIn(path("p/skills")), placed) << "no staged copy beside those placed";
    }
    EXPECT_EQ(test::readFile(path("p/skills/uses-base/shared.md")), "shared");
}

// Two skills that lead into each other are one group: staged together, then placed back to back, side by side in the
// order whatever lies between them. Where one of them cannot be placed, the other is taken back (a new copy removed,
// an older version put back from the Trash) and both are refused, never one left reading nothing.
TEST_F(ComponentPlacementTest, CopiesThatLeadIntoEachOtherArePlacedTogetherOrNotAtAll)
{
    struct Case {
        const char *what;
        bool older;           // older versions of both in the target
        bool noSwap;          // a file system without the swap of two entries
        bool failStaging;     // no copy can be made (a full volume)
        const char *failMove; // the skill whose move into place fails
        const char *refuse;   // the skill whose older version the Trash refuses
        QByteArray bodies;    // of tools and docs in the target after
        QStringList takenBack;
    };
    const Case cases[] = {
        {"both placed", true, false, false, "", "", "new new", {}},
        {"both placed without the swap", true, true, false, "", "", "new new", {}},
        {"no copy can be made", true, false, true, "", "", "old old", {}},
        {"the second cannot be moved into place", false, false, false, "docs", "", "- -", {}},
        {"the Trash refuses the second's older version", true, false, false, "", "docs", "old old", {"tools"}},
        {"the Trash refuses the first's older version", true, false, false, "", "tools", "old old", {}},
        {"without the swap, the Trash refuses the second's", true, true, false, "", "docs", "old old", {"tools"}},
    };
    ASSERT_TRUE(test::writeFile(path("global/alone/SKILL.md"), "alone"));
    for (const char *skill : {"tools", "docs"}) {
        ASSERT_TRUE(test::writeFile(path("global/") + skill + "/SKILL.md", "new"));
    }
    ASSERT_TRUE(test::writeFile(path("global/tools/x.md"), "x"));
    ASSERT_TRUE(test::writeFile(path("global/docs/y.md"), "y"));
    ASSERT_TRUE(test::makeLink(QStringLiteral("../docs/y.md"), path("global/tools/ref.md")));
    ASSERT_TRUE(test::makeLink(QStringLiteral("../tools/x.md"), path("global/docs/ref.md")));
    int round = 0;
    qsizetype trashEntries = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString target = path("p") + QString::number(++round) + "/skills/";
        if (c.older) {
            for (const char *skill : {"tools", "docs"}) {
                ASSERT_TRUE(test::writeFile(target + skill + "/SKILL.md", "old"));
            }
        }
        test::RecordingTrash trash;
        test::FailingFileOperations ops;
        ops.exchangeUnsupported = c.noSwap;
        ops.failCopies = c.failStaging;
        if (*c.failMove) {
            ops.failMovesTo = {target + c.failMove};
        }
        if (*c.refuse) {
            trash.refuse = {target + c.refuse};
        }

        ComponentCopyRun run(trash, {}, ops);
        const std::vector<int> copies = {run.add(path("global/tools"), target + "tools", c.older),
                                         run.add(path("global/alone"), target + "alone", false),
                                         run.add(path("global/docs"), target + "docs", c.older)};
        const std::vector<int> order = run.order(copies);
        ASSERT_EQ(order.size(), 3u);
        const auto at = [&](int position) { return std::find(order.begin(), order.end(), position) - order.begin(); };
        EXPECT_EQ(std::abs(at(0) - at(2)), 1) << "the two side by side";
        std::map<int, QString> errors;
        for (const int position : order) {
            const int copy = copies[size_t(position)];
            if (const auto placed = run.place(copy); !placed) {
                errors[copy] = placed.error().reason;
            }
            EXPECT_TRUE(run.dealtWith(copy));
            if (position != 1) {
                EXPECT_TRUE(run.dealtWith(copies[0]) && run.dealtWith(copies[2])) << "placed with the first of them";
            }
        }

        const auto body = [&](const char *skill) {
            const QByteArray text = test::readFile(target + skill + "/SKILL.md");
            return text.isEmpty() ? QByteArray("-") : text;
        };
        EXPECT_EQ(body("tools") + ' ' + body("docs"), c.bodies);
        const bool placed = c.bodies == "new new";
        if (placed) {
            EXPECT_TRUE(errors.empty());
            EXPECT_EQ(test::readFile(target + "tools/ref.md"), "y");
            EXPECT_EQ(test::readFile(target + "docs/ref.md"), "x");
        } else if (!c.failStaging) {
            // The one that failed says why; the other one that it went with it.
            const QString failed = QString::fromUtf8(*c.failMove ? c.failMove : c.refuse);
            const int failedCopy = failed == "docs" ? copies[2] : copies[0];
            const int otherCopy = failed == "docs" ? copies[0] : copies[2];
            EXPECT_EQ(errors.size(), 2u);
            EXPECT_TRUE(errors[failedCopy].contains(target + failed)) << errors[failedCopy].toStdString();
            EXPECT_EQ(errors[otherCopy],
                      "It leads into " + target + failed + ", which leads back into it and could not be placed");
        } else {
            EXPECT_EQ(errors.size(), 3u);
        }
        QStringList names = {"tools", "docs"};
        if (!c.failStaging) {
            names.append("alone");
        }
        if (!placed && !c.older) {
            names = QStringList{"alone"};
        }
        names.sort();
        EXPECT_EQ(test::namesIn(target), names) << "no staged copy left behind";
        QStringList trashed, takenBack;
        for (const char *skill : {"tools", "docs"}) {
            if (placed) {
                trashed.append(target + skill);
            }
        }
        for (const QString &skill : c.takenBack) {
            takenBack.append(target + skill);
        }
        EXPECT_EQ(trash.trashed, trashed);
        EXPECT_EQ(trash.takenBack, takenBack);
        // What was taken back left no entry behind in the Trash.
        const QString home = m_home.dataHome() + "/Trash/";
        trashEntries += trashed.size();
        EXPECT_EQ(test::namesIn(home + "files").size(), trashEntries);
        EXPECT_EQ(test::namesIn(home + "info").size(), trashEntries);
    }
}

// The copy of a link made absolute leads where the source's link reads, ".." taken on the real folder the link lies
// in, and a reason names where the source's link leads as the kernel reads it: here ~/.claude is a link into
// ~/dotfiles, as a dotfile manager folds it, so ".." from ~/.claude/skills climbs to ~/dotfiles/claude.
TEST_F(ComponentPlacementTest, ALinkUnderALinkedFolderLeadsWhereTheSourcesLinkReads)
{
    ASSERT_TRUE(test::makeLink(QStringLiteral("dotfiles/claude"), path(".claude")));
    ASSERT_TRUE(test::writeFile(path("dotfiles/skills-src/foo/SKILL.md"), "real"));
    ASSERT_TRUE(test::makeLink(QStringLiteral("../../skills-src/foo"), path("dotfiles/claude/skills/foo")));
    ASSERT_TRUE(test::writeFile(path("dotfiles/claude/skills/s/SKILL.md"), "s"));
    ASSERT_TRUE(test::writeFile(path("dotfiles/shared/x.md"), "x"));
    ASSERT_TRUE(test::makeLink(QStringLiteral("../../../shared/x.md"), path("dotfiles/claude/skills/s/ref.md")));

    for (const bool decoy : {false, true}) {
        SCOPED_TRACE(decoy ? "a folder of that name where the text cleaned leads" : "nothing there");
        if (decoy) {
            ASSERT_TRUE(test::writeFile(path("skills-src/foo/SKILL.md"), "decoy"));
        }
        const QString copy = path(decoy ? "q/skills/foo" : "p/skills/foo");
        const auto placed = placeComponentCopy(path(".claude/skills/foo"), copy, false, m_trash);
        ASSERT_TRUE(placed.has_value()) << placed.error().reason.toStdString();
        EXPECT_EQ(readLinkTarget(copy), QFile::encodeName(path("dotfiles/skills-src/foo")));
        EXPECT_EQ(test::readFile(copy + "/SKILL.md"), "real");
    }

    const auto refused = placeComponentCopy(path(".claude/skills/s"), path("p/skills/s"), false, m_trash);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().reason, "The link ref.md leads to " + path("dotfiles/shared/x.md") +
                                          ", which a copy would not reach: a copy would lead nowhere");
}

// A refused entry file names where its own link leads, though the copy names it "SKILL.md".
TEST_F(ComponentPlacementTest, ARefusedEntryFileNamesItsOwnTarget)
{
    ASSERT_TRUE(test::writeFile(path("global/shared.md"), "shared"));
    ASSERT_TRUE(test::makeLink(QStringLiteral("../shared.md"), path("global/s/skill.md")));

    const auto refused = placeComponentCopy(path("global/s"), path("p/skills/s"), false, m_trash,
                                            stagedCopyPreparation(ToolCategory::skill));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().reason, "The link SKILL.md leads to " + path("global/shared.md") +
                                          ", which a copy would not reach: a copy would lead nowhere");
    EXPECT_FALSE(QFileInfo::exists(path("p/skills"))) << "a refused copy is never made";
}

// A skill installed read-only (folders 0555, files 0444, as a package manager or a store leaves them), copied by a
// person who is not root (in a child of its own, made an ordinary user: root passes every permission check): the copy
// is named like any other and stays its owner's to change and remove; a staged copy an earlier version left read-only
// is swept away at the next start.
TEST_F(ComponentPlacementTest, AReadOnlySourceCopiesAndLeavesNothingItsOwnerCannotRemove)
{
    EXPECT_TRUE(test::runChildTest(QStringLiteral("ComponentPlacementTest.DISABLED_AReadOnlySourceCopiedByAPerson"),
                                   QProcessEnvironment::systemEnvironment()));
}

TEST_F(ComponentPlacementTest, DISABLED_AReadOnlySourceCopiedByAPerson)
{
    ASSERT_TRUE(test::writeFile(path("store/ro/skill.md"), "entry"));
    ASSERT_TRUE(test::writeFile(path("store/ro/docs/a.md"), "a"));
    const QString leftover = path("p/skills/.ro.staging-6f1c2a9e-0b4d-4c1e-9a57-3d2b8e1f4a60");
    ASSERT_TRUE(test::writeFile(leftover + "/docs/a.md", "a"));
    ASSERT_TRUE(test::becomeOrdinaryUser(m_home.home()));
    const auto setMode = [](const QString &path, mode_t mode) {
        return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
    };
    const auto readOnly = [&](const QString &folder, mode_t folders) {
        return setMode(folder + "/docs/a.md", 0444) && setMode(folder + "/docs", folders) && setMode(folder, folders);
    };
    // Writable again at the end, so that the temp home can go.
    const auto restore = qScopeGuard([&] { readOnly(path("store/ro"), 0755); });
    ASSERT_TRUE(readOnly(path("store/ro"), 0555) && readOnly(leftover, 0555));
    const auto writable = [](const QString &folder) {
        return ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
    };
    ASSERT_FALSE(writable(path("store/ro"))) << "the child meets permissions as a person does";

    const auto placed = placeComponentCopy(path("store/ro"), path("p/skills/ro"), false, m_trash,
                                           stagedCopyPreparation(ToolCategory::skill));
    ASSERT_TRUE(placed.has_value()) << placed.error().reason.toStdString();
    EXPECT_EQ(test::namesIn(path("p/skills/ro")), (QStringList{"SKILL.md", "docs"}));
    EXPECT_TRUE(writable(path("p/skills/ro")) && writable(path("p/skills/ro/docs")));

    const StagingSweepResult swept =
        sweepLeftoverStaging({path("p/skills")}, QDateTime::currentDateTimeUtc().addSecs(1), m_trash);
    EXPECT_EQ(swept.trashed, QStringList{leftover});
    EXPECT_TRUE(swept.failed.isEmpty());
    EXPECT_EQ(test::namesIn(path("p/skills")), QStringList{"ro"});
    EXPECT_TRUE(QDir(path("p/skills/ro")).removeRecursively());
}
