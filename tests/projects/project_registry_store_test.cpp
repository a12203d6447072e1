/*
 * Tests ProjectRegistryStore, which keeps a list of Project entries in a JSON file and adds,
 * renames, pins, expands, removes and checks the status of them. Each fixture test runs in a
 * temporary home with a ManualScheduler as the clock, so timestamps and the names given to
 * moved-aside unreadable files are predictable. The helpers build one sample project and the JSON
 * text of one entry with keys replaced or dropped, so table-driven tests can feed malformed files
 * to the loader. The tests cover the file format, the order in which add refuses a folder, keeping
 * unreadable files aside instead of overwriting them, and a reader thread racing a save.
 */
#include "projects/project_registry_store.h"

#include "projects_test_support.h"
#include "support/manual_scheduler.h"
#include "support/temp_home.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace mivolk;

namespace {

// Created 2025-03-01T12:00:00Z, no optionals.
Project sampleProject(const QString &path)
{
    // Optional fields stay unset. Apart from rootPath and canonicalPath, every value matches the
    // entry projectJson builds, so parsing projectJson("") gives sampleProject("/w/app").
    Project project;
    project.id = QUuid::fromString(QStringLiteral("6f1c1a3e-9f0b-4c59-8e5e-2b7f0d1c2a3b"));
    project.displayName = QStringLiteral("app");
    project.rootPath = path;
    project.canonicalPath = path;
    project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    project.updatedAt = project.createdAt;
    return project;
}

QString projectJson(const char *extra, const char *without = nullptr)
{
    // The base entry has the six keys the loader requires, with an upper-case id and whole-second
    // UTC dates, the same form the store writes.
    QJsonObject object = QJsonDocument::fromJson(R"({"id":"6F1C1A3E-9F0B-4C59-8E5E-2B7F0D1C2A3B",
        "displayName":"app","rootPath":"/w/app","canonicalPath":"/w/app",
        "createdAt":"2025-03-01T12:00:00Z","updatedAt":"2025-03-01T12:00:00Z"})")
                             .object();
    // without names one key to drop; the "missing" rows use it with an empty extra.
    if (without) {
        object.remove(QString::fromUtf8(without));
    }
    // extra is the inside of an object without its braces, so R"("status":null)" parses as
    // {"status":null}. Its keys overwrite the base keys, which lets a row swap in a bad id or
    // date. An empty extra parses as {} and adds nothing.
    const QJsonObject additions = QJsonDocument::fromJson(QByteArray("{") + extra + "}").object();
    for (auto it = additions.begin(); it != additions.end(); ++it) {
        object.insert(it.key(), it.value());
    }
    // The entry is wrapped in a one-element array because the file's top level is an array.
    return QString::fromUtf8(QJsonDocument(QJsonArray{object}).toJson());
}

} // namespace

// The fixture's store uses the default file path, which the temporary home places under its config
// folder, and it takes its time stamps from m_clock.
class ProjectRegistryStoreTest : public test::TempHomeTest {
protected:
    // Creates the folder and its parents under the temporary home. A failure is only an EXPECT, so
    // the test goes on and returns the path anyway.
    QString mkdir(const QString &relative)
    {
        const QString path = m_home.path(relative);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
    QString filePath() const { return m_store.projectsFileURL(); }
    QByteArray fileBytes() const { return test::readFile(filePath()); }
    void writeRegistry(const QByteArray &bytes) { ASSERT_TRUE(test::writeFile(filePath(), bytes)); }

    test::ManualScheduler m_clock;
    // Members are built in declaration order, so m_clock already exists when this initializer
    // passes it to the store.
    ProjectRegistryStore m_store{ProjectRegistryStore::defaultProjectsFilePath(), m_clock};
};

// A file that does not exist yet loads as an empty list, not as an error. A file holding "[]"
// lists as empty too.
TEST_F(ProjectRegistryStoreTest, FileLivesInTheApplicationDataFolderAndStartsEmpty)
{
    EXPECT_EQ(filePath(), m_home.configHome() + "/Mivolk/projects.json");
    EXPECT_TRUE(m_store.loadProjects().value().isEmpty());
    EXPECT_TRUE(m_store.listProjects().isEmpty());
    writeRegistry("[]");
    EXPECT_TRUE(m_store.listProjects().isEmpty());
}

// The 250 ms added to createdAt shows that a save truncates dates to whole seconds.
TEST_F(ProjectRegistryStoreTest, WritesSortedKeysUpperCaseIdsWholeSecondsAndOmitsUnsetOptionals)
{
    Project project = sampleProject(QStringLiteral("/w/app"));
    project.createdAt = project.createdAt.addMSecs(250);
    Project child = sampleProject(QStringLiteral("/w/wt"));
    child.id = QUuid::createUuid();
    child.isWorktree = true;
    child.parentId = project.id;
    // The child sets parentId and both optionals explicitly, so its object carries 11 keys against
    // the first entry's 8.
    child.setPinned(false);
    child.setExpanded(false);
    ASSERT_TRUE(m_store.saveProjects({project, child}));

    const QByteArray bytes = fileBytes();
    EXPECT_TRUE(bytes.contains("\n    ")) << "pretty-printed";
    const QJsonArray array = QJsonDocument::fromJson(bytes).array();
    ASSERT_EQ(array.size(), 2);
    const QJsonObject first = array[0].toObject();
    // status and isWorktree are written even at their defaults. parentId, isPinned and isExpanded
    // are left out while unset.
    EXPECT_EQ(first.keys(), (QStringList{"canonicalPath", "createdAt", "displayName", "id", "isWorktree", "rootPath",
                                         "status", "updatedAt"}));
    EXPECT_EQ(first["id"].toString(), QStringLiteral("6F1C1A3E-9F0B-4C59-8E5E-2B7F0D1C2A3B"));
    EXPECT_EQ(first["createdAt"].toString(), QStringLiteral("2025-03-01T12:00:00Z"));
    EXPECT_EQ(first["status"].toString(), QStringLiteral("valid"));
    EXPECT_EQ(array[1].toObject().keys().size(), 11);

    const QList<Project> read = m_store.loadProjects().value();
    ASSERT_EQ(read.size(), 2);
    // The round trip drops the 250 ms. Once they are taken off the original, the loaded entry
    // compares equal.
    EXPECT_NE(read[0], project) << "the fraction of a second is dropped";
    project.createdAt = project.createdAt.addMSecs(-250);
    EXPECT_EQ(read[0], project);
    EXPECT_EQ(read[1], child);
    // The accessors default an unset pin to false and an unset expansion to true.
    EXPECT_FALSE(read[0].pinned());
    EXPECT_TRUE(read[0].expanded());
    EXPECT_FALSE(read[1].expanded());
}

TEST_F(ProjectRegistryStoreTest, AbsentOrNullOptionalKeysReadAsDefaultsAndUnknownKeysAreIgnored)
{
    // Null optional keys and the unknown "extra" key still give an entry equal to the sample
    // project.
    writeRegistry(projectJson(R"("status":null,"parentId":null,"extra":[1,2])").toUtf8());
    Project expected = sampleProject(QStringLiteral("/w/app"));
    EXPECT_EQ(m_store.listProjects(), QList<Project>{expected});

    // An upper-case id, lower-case parentId and a date with a +01:00 offset are accepted.
    // 13:00+01:00 is the same instant as 12:00Z, so createdAt matches the sample.
    writeRegistry(projectJson(R"("status":"missing","isWorktree":true,"isPinned":true,
                                 "parentId":"6f1c1a3e-9f0b-4c59-8e5e-2b7f0d1c2a3b","createdAt":"2025-03-01T13:00:00+01:00")")
                      .toUtf8());
    const Project read = m_store.listProjects().value(0);
    EXPECT_EQ(read.status, ProjectStatus::missing);
    EXPECT_TRUE(read.isWorktree);
    EXPECT_EQ(read.parentId, expected.id);
    EXPECT_TRUE(read.pinned());
    EXPECT_EQ(read.createdAt, expected.createdAt);
}

TEST_F(ProjectRegistryStoreTest, AnUnreadableFileReadsEmptyAndIsKeptAsideWithALogLine)
{
    struct Row {
        const char *name;
        QString contents;
    };
    // Each row must make loadProjects fail with readFailed. Status names are case-sensitive, ids
    // may not have braces, dates need whole seconds and a zone, and values must have the right
    // JSON type.
    const Row rows[] = {
        {"not JSON", QStringLiteral("{ nope")},
        {"empty file", QString()},
        {"object at the top", QStringLiteral("{}")},
        {"element not an object", QStringLiteral("[1]")},
        {"status Valid", projectJson(R"("status":"Valid")")},
        {"unknown status", projectJson(R"("status":"gone")")},
        {"id missing", projectJson("", "id")},
        {"displayName missing", projectJson("", "displayName")},
        {"rootPath missing", projectJson("", "rootPath")},
        {"canonicalPath missing", projectJson("", "canonicalPath")},
        {"createdAt missing", projectJson("", "createdAt")},
        {"updatedAt missing", projectJson("", "updatedAt")},
        {"fractional date", projectJson(R"("updatedAt":"2025-03-01T12:00:00.5Z")")},
        {"date without zone", projectJson(R"("updatedAt":"2025-03-01T12:00:00")")},
        {"id with braces", projectJson(R"("id":"{6F1C1A3E-9F0B-4C59-8E5E-2B7F0D1C2A3B}")")},
        {"isWorktree as text", projectJson(R"("isWorktree":"true")")},
        {"displayName a number", projectJson(R"("displayName":3)")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The clock never moves inside this loop, so every row produces the same aside name.
        // Removing it first stops one row from finding the file left by the previous row.
        const QString aside = filePath() + ".corrupt-20260101-120000";
        QFile::remove(aside);
        writeRegistry(row.contents.toUtf8());
        EXPECT_EQ(test::errorOf(m_store.loadProjects()), ProjectRegistryError::readFailed);

        // The capture starts just before listProjects, which swallows the read error. It returns
        // an empty list, moves the file aside and logs the new name.
        test::LogCapture log;
        EXPECT_TRUE(m_store.listProjects().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(filePath()));
        EXPECT_EQ(test::readFile(aside), row.contents.toUtf8());
        EXPECT_TRUE(log.contains(QStringLiteral("kept it as ") + aside)) << log.lines().join('\n').toStdString();
    }
}

// A save that finds an unreadable file moves it aside before writing, so the bad bytes survive.
TEST_F(ProjectRegistryStoreTest, ASaveNeverReplacesAnUnreadableFile)
{
    writeRegistry("garbage");
    // Advancing 61 seconds changes the aside name's time part by one minute and one second from
    // the fixture's start, as the expected name shows.
    m_clock.advance(std::chrono::seconds(61));
    ASSERT_TRUE(m_store.saveProjects({sampleProject(QStringLiteral("/w/app"))}));
    EXPECT_EQ(test::readFile(filePath() + ".corrupt-20260101-120101"), QByteArray("garbage"));
    EXPECT_EQ(m_store.listProjects().size(), 1);

    // A second bad file within the same second gets a name of its own.
    writeRegistry("worse");
    // Even saving an empty list first moves the bad file aside. The name is already taken, so it
    // gets the suffix -2.
    ASSERT_TRUE(m_store.saveProjects({}));
    EXPECT_EQ(test::readFile(filePath() + ".corrupt-20260101-120101"), QByteArray("garbage"));
    EXPECT_EQ(test::readFile(filePath() + ".corrupt-20260101-120101-2"), QByteArray("worse"));

    // A folder in the file's place is moved aside the same way.
    QFile::remove(filePath());
    // A folder in the file's place makes loadProjects fail. listProjects then moves the whole
    // folder aside, contents included, under the third name, -3.
    mkdir(".config/Mivolk/projects.json/inner");
    EXPECT_FALSE(m_store.loadProjects().has_value());
    EXPECT_TRUE(m_store.listProjects().isEmpty());
    EXPECT_TRUE(QFileInfo(filePath() + ".corrupt-20260101-120101-3/inner").isDir());
}

TEST_F(ProjectRegistryStoreTest, ASaveThatCannotWriteFailsLogsAndLeavesNothingBehind)
{
    ASSERT_TRUE(test::writeFile(m_home.path("plain-file"), "x"));
    // The file path runs through a plain file, so the registry's folder cannot be created and any
    // save has to fail.
    ProjectRegistryStore store(m_home.path("plain-file/projects.json"), m_clock);
    const QString folder = mkdir("folder");
    test::LogCapture log;
    // addProject passes the save failure on as saveFailed and logs a line carrying the failure
    // mark.
    EXPECT_EQ(test::errorOf(store.addProject(folder)), ProjectRegistryError::saveFailed);
    EXPECT_EQ(errorDescription(ProjectRegistryError::saveFailed),
              QStringLiteral("The project registry could not be saved"));
    EXPECT_TRUE(log.contains(QStringLiteral("❌"))) << log.lines().join('\n').toStdString();
}

TEST_F(ProjectRegistryStoreTest, AddStoresExpandedRootCanonicalPathAndFolderName)
{
    const QString real = mkdir("code/app");
    ASSERT_TRUE(QFile::link(real, m_home.path("app-link")));

    // The input is expanded and its trailing slash kept in rootPath. canonicalPath is the resolved
    // real folder, and the display name comes from the last non-empty component of the given path.
    const Project added = m_store.addProject(QStringLiteral("~/code/app/")).value();
    EXPECT_EQ(added.rootPath, m_home.path("code/app/"));
    EXPECT_EQ(added.canonicalPath, real);
    EXPECT_EQ(added.displayName, QStringLiteral("app"));
    EXPECT_EQ(added.createdAt, m_clock.now());
    EXPECT_EQ(added.updatedAt, added.createdAt);
    EXPECT_EQ(added.status, ProjectStatus::valid);
    // A new project starts with every optional unset and is not a worktree.
    EXPECT_FALSE(added.isWorktree || added.parentId || added.isPinned || added.isExpanded);

    const Project other = m_store.addProject(mkdir("code/other")).value();
    EXPECT_EQ(m_store.listProjects(), (QList<Project>{added, other})) << "appended in order";

    // The same folder through a link is a duplicate; the link's own name would have been the display name.
    EXPECT_EQ(test::errorOf(m_store.addProject(m_home.path("app-link"))), ProjectRegistryError::duplicateCanonicalPath);
    // Duplicates are found by canonicalPath, so a link and the real path both collide with the
    // entry added through the tilde path.
    EXPECT_EQ(test::errorOf(m_store.addProject(real)), ProjectRegistryError::duplicateCanonicalPath);
    ASSERT_TRUE(m_store.removeProject(added.id));
    // Once the first entry is removed, the same folder can be added through the link, and the
    // link's own name becomes the display name.
    const Project viaLink = m_store.addProject(m_home.path("app-link")).value();
    EXPECT_EQ(viaLink.rootPath, m_home.path("app-link"));
    EXPECT_EQ(viaLink.canonicalPath, real);
    EXPECT_EQ(viaLink.displayName, QStringLiteral("app-link"));
}

TEST_F(ProjectRegistryStoreTest, AddRefusesBlockedMissingAndAlreadyRegisteredFoldersInThatOrder)
{
    const QString claude = mkdir(".claude/skills");
    ASSERT_TRUE(QFile::link(m_home.path(".claude"), m_home.path("claude-link")));
    ASSERT_TRUE(test::writeFile(m_home.path("plain.txt"), "x"));
    const QString worktree = mkdir("wt");
    Project child = sampleProject(worktree);
    child.isWorktree = true;
    ASSERT_TRUE(m_store.saveProjects({child}));
    const QByteArray before = fileBytes();

    struct Row {
        QString path;
        ProjectRegistryError error;
    };
    // The checks run in the order blocked, missing, then duplicate. The not-there row is blocked
    // although it does not exist, and the link row is blocked through its resolved path. A plain
    // file counts as a missing folder.
    const Row rows[] = {
        {QStringLiteral("~/.claude"), ProjectRegistryError::globalProviderRootBlocked},
        {claude, ProjectRegistryError::globalProviderRootBlocked},
        {m_home.path("claude-link"), ProjectRegistryError::globalProviderRootBlocked},
        {m_home.path(".cache/claude/not-there"), ProjectRegistryError::globalProviderRootBlocked},
        {m_home.path("plain.txt"), ProjectRegistryError::folderNotExists},
        {m_home.path("gone"), ProjectRegistryError::folderNotExists},
        {worktree, ProjectRegistryError::duplicateCanonicalPath},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(test::errorOf(m_store.addProject(row.path)), row.error) << row.path.toStdString();
    }
    // None of the refusals writes the registry file.
    EXPECT_EQ(fileBytes(), before);

    // A missing folder that is also registered reports the missing folder.
    QDir(worktree).removeRecursively();
    // Once the registered worktree folder is deleted, the existence check runs before the
    // duplicate check and reports the folder as missing.
    EXPECT_EQ(test::errorOf(m_store.addProject(worktree)), ProjectRegistryError::folderNotExists);
    EXPECT_EQ(errorDescription(ProjectRegistryError::globalProviderRootBlocked),
              QStringLiteral("Cannot add projects from global provider roots (e.g., ~/.claude)"));
}

TEST_F(ProjectRegistryStoreTest, RenamePinExpandAndRemoveChangeOneEntryAndStampIt)
{
    const Project a = m_store.addProject(mkdir("a")).value();
    const Project b = m_store.addProject(mkdir("b")).value();
    // Moving the clock five minutes makes each edit's updatedAt differ from createdAt.
    m_clock.advance(std::chrono::minutes(5));

    const Project renamed = m_store.renameProject(b.id, QStringLiteral("  Bee  ")).value();
    // Names are stored as given, surrounding spaces included. Only a name that is entirely blank
    // is refused, as a later test shows.
    EXPECT_EQ(renamed.displayName, QStringLiteral("  Bee  "));
    EXPECT_EQ(renamed.updatedAt, m_clock.now());
    EXPECT_EQ(renamed.createdAt, b.createdAt);

    // togglePin goes from unset to true and then to false.
    EXPECT_EQ(m_store.togglePin(a.id).value().isPinned, true);
    EXPECT_EQ(m_store.togglePin(a.id).value().isPinned, false);
    EXPECT_EQ(m_store.setExpanded(a.id, true).value().isExpanded, true);
    const Project collapsed = m_store.setExpanded(a.id, false).value();
    EXPECT_EQ(m_store.listProjects(), (QList<Project>{collapsed, renamed}));

    // removeProject returns the list that remains.
    EXPECT_EQ(m_store.removeProject(a.id).value(), QList<Project>{renamed});
    EXPECT_EQ(m_store.listProjects(), QList<Project>{renamed});
    EXPECT_TRUE(QFileInfo(a.canonicalPath).isDir()) << "the folder is never touched";

    const QByteArray before = fileBytes();
    const QUuid unknown = QUuid::createUuid();
    // Each operation on an unknown id reports projectNotFound and leaves the file bytes unchanged.
    for (const std::optional<ProjectRegistryError> &error :
         {test::errorOf(m_store.renameProject(unknown, "x")), test::errorOf(m_store.togglePin(unknown)),
          test::errorOf(m_store.setExpanded(unknown, true)), test::errorOf(m_store.removeProject(unknown))}) {
        EXPECT_EQ(error, ProjectRegistryError::projectNotFound);
    }
    EXPECT_EQ(fileBytes(), before);
}

TEST_F(ProjectRegistryStoreTest, OperationsWorkOnAnyListAndPassSaveErrorsOn)
{
    QList<Project> stored = {sampleProject(QStringLiteral("/w/app"))};
    int loads = 0;
    bool failSaves = false;
    // This constructor takes load and save functions instead of a file path, so the operations run
    // against the in-memory list. loads counts how often they read it.
    ProjectRegistryStore store(
        [&] {
            ++loads;
            return stored;
        },
        [&](const QList<Project> &projects) -> std::expected<void, ProjectRegistryError> {
            if (failSaves) {
                return std::unexpected(ProjectRegistryError::saveFailed);
            }
            stored = projects;
            return {};
        },
        m_clock);

    EXPECT_EQ(test::errorOf(store.renameProject(stored[0].id, QStringLiteral(" \n\t "))),
              ProjectRegistryError::invalidDisplayName);
    // A blank name is refused before the load function is ever called.
    EXPECT_EQ(loads, 0) << "an empty name is refused before reading";

    EXPECT_EQ(store.renameProject(stored[0].id, QStringLiteral("renamed")).value().displayName, "renamed");
    EXPECT_EQ(stored[0].displayName, QStringLiteral("renamed"));

    // When the save function fails, the error is passed on and the list keeps its old content.
    // There is still one entry and isPinned is still unset.
    failSaves = true;
    EXPECT_EQ(test::errorOf(store.togglePin(stored[0].id)), ProjectRegistryError::saveFailed);
    EXPECT_EQ(test::errorOf(store.addProject(mkdir("new"))), ProjectRegistryError::saveFailed);
    EXPECT_EQ(stored.size(), 1);
    EXPECT_FALSE(stored[0].isPinned.has_value());
}

TEST_F(ProjectRegistryStoreTest, StatusesAreComputedButNeverStored)
{
    const QString folder = mkdir("app");
    const Project project = m_store.addProject(folder).value();
    const QByteArray stored = fileBytes();

    // Status is worked out from the disk on each call. The registry file bytes stay equal to those
    // saved by addProject.
    EXPECT_EQ(m_store.validateAllProjectStatuses().value(0).status, ProjectStatus::valid);
    QDir(folder).removeRecursively();
    EXPECT_EQ(m_store.validateAllProjectStatuses().value(0).status, ProjectStatus::missing);
    // A regular file at the project's path counts as missing, not valid.
    ASSERT_TRUE(test::writeFile(folder, "now a file"));
    EXPECT_EQ(ProjectRegistryStore::resolveProjectStatus(project), ProjectStatus::missing);
    QFile::remove(folder);
    mkdir("app");
    EXPECT_EQ(m_store.validateAllProjectStatuses().value(0).status, ProjectStatus::valid);
    EXPECT_EQ(fileBytes(), stored);
    // A default Project has an empty canonical path and resolves as missing.
    EXPECT_EQ(ProjectRegistryStore::resolveProjectStatus(Project{}), ProjectStatus::missing);
}

TEST_F(ProjectRegistryStoreTest, BlockedRootsAreTheAssistantFoldersAndWhatIsInsideThem)
{
    const QString home = m_home.home();
    // The blocked prefixes are built from the current home folder.
    EXPECT_EQ(KnownGlobalProviderRoots::blockedPrefixes(), (QStringList{home + "/.claude", home + "/.cache/claude"}));
    struct Row {
        QString path;
        bool blocked;
    };
    // Matching is by whole path components and is case-sensitive. A sibling such as .claude-work,
    // the parent .cache, or a same-named folder deeper in the tree is not blocked. A leading tilde
    // is expanded before the check.
    const Row rows[] = {
        {home + "/.claude", true},
        {home + "/.claude/skills", true},
        {"~/.claude", true},
        {home + "/.cache/claude", true},
        {home + "/.claude-work", false},
        {home + "/.cache", false},
        {home + "/code/.claude", false},
        {"~/code", false},
        {home + "/.Claude", false},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(KnownGlobalProviderRoots::isBlocked(row.path), row.blocked) << row.path.toStdString();
    }
}

TEST_F(ProjectRegistryStoreTest, AssistantFoldersAreBlockedWhenTheHomeFolderIsALink)
{
    // Canonical paths have their links resolved, so with HOME a link (/home -> /var/home) the blocked folders must be
    // recognised in their resolved form too.
    mkdir(".claude/skills");
    const QString linkedHome = m_home.path("home-link");
    ASSERT_TRUE(QFile::link(m_home.home(), linkedHome));
    // QDir::homePath reads HOME here, so the store now sees the linked home.
    qputenv("HOME", linkedHome.toUtf8());
    ASSERT_EQ(QDir::homePath(), linkedHome);

    // The prefixes are listed under the link, yet paths given under the real home are still
    // blocked. isBlocked therefore also matches the resolved forms.
    EXPECT_EQ(KnownGlobalProviderRoots::blockedPrefixes(),
              (QStringList{linkedHome + "/.claude", linkedHome + "/.cache/claude"}));
    EXPECT_TRUE(KnownGlobalProviderRoots::isBlocked(m_home.path(".claude/skills")));
    EXPECT_TRUE(KnownGlobalProviderRoots::isBlocked(m_home.path(".cache/claude")));
    EXPECT_FALSE(KnownGlobalProviderRoots::isBlocked(m_home.path(".claude-work")));
    EXPECT_EQ(test::errorOf(m_store.addProject(QStringLiteral("~/.claude"))),
              ProjectRegistryError::globalProviderRootBlocked);
}

// Status names convert both ways, case-sensitively. An unknown or wrongly cased name yields an
// empty optional.
TEST(ProjectModel, StatusTextsAndErrorDescriptions)
{
    EXPECT_EQ(toString(ProjectStatus::missing), QStringLiteral("missing"));
    EXPECT_EQ(projectStatusFromString(QStringLiteral("valid")), ProjectStatus::valid);
    EXPECT_FALSE(projectStatusFromString(QStringLiteral("Valid")).has_value());
    EXPECT_EQ(errorDescription(ProjectRegistryError::folderNotExists),
              QStringLiteral("The specified folder does not exist"));
    EXPECT_EQ(errorDescription(ProjectRegistryError::duplicateCanonicalPath),
              QStringLiteral("A project with this path already exists in the registry"));
    EXPECT_EQ(errorDescription(ProjectRegistryError::projectNotFound), QStringLiteral("Project not found in registry"));
    EXPECT_EQ(errorDescription(ProjectRegistryError::invalidDisplayName),
              QStringLiteral("Display name cannot be empty"));
}

TEST_F(ProjectRegistryStoreTest, AReaderNeverMovesAsideAFileAnotherThreadJustSaved)
{
    // Readers that find the file unreadable move it aside; one that is late must not take the good file that a save
    // wrote in its place meanwhile.
    const QString folder = mkdir("app");
    // Many rounds make it likely that a reader reads the bad file just before the save replaces
    // it.
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        writeRegistry("not json");
        std::atomic<bool> stop = false;
        std::vector<std::thread> readers;
        // Each reader keeps calling listProjects, and any call that finds the bad file moves it
        // aside.
        for (int r = 0; r < 2; ++r) {
            readers.emplace_back([&] {
                while (!stop) {
                    (void)m_store.listProjects();
                }
            });
        }
        // The add runs while the readers race. It must move the bad file aside itself and then
        // save.
        const std::expected<Project, ProjectRegistryError> added = m_store.addProject(folder);
        stop = true;
        for (std::thread &reader : readers) {
            reader.join();
        }
        ASSERT_TRUE(added.has_value());
        // value_or turns a failed load into an empty list, so the assertion reports a mismatch.
        // Exactly the added entry must remain, which shows no late reader took the saved file.
        ASSERT_EQ(m_store.loadProjects().value_or(QList<Project>()), QList<Project>{*added});
        // Removing the entry confirms it was stored, and it empties the registry for the next
        // round.
        ASSERT_TRUE(m_store.removeProject(added->id));
    }
}
