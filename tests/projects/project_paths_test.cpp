#include "projects/project_paths.h"

#include "support/temp_home.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mivolk;

class ProjectPathsTest : public test::TempHomeTest {
protected:
    QString mkdir(const QString &relative)
    {
        const QString path = m_home.path(relative);
        QDir().mkpath(path);
        return path;
    }
    void link(const QString &target, const QString &relativeLink)
    {
        ASSERT_TRUE(QFile::link(target, m_home.path(relativeLink))) << relativeLink.toStdString();
    }
};

TEST_F(ProjectPathsTest, ResolvesLinksAlongThePathAndKeepsMissingComponents)
{
    const QString real = mkdir("real/app");
    link(real, "linked");
    link("real/app", "relative"); // relative target, taken from the link's folder
    link(m_home.path("nowhere/deep"), "dangling");

    EXPECT_EQ(resolveSymlinks(m_home.path("linked")), real);
    EXPECT_EQ(resolveSymlinks(m_home.path("relative/./sub/../x")), real + "/x");
    EXPECT_EQ(resolveSymlinks(m_home.path("linked/missing/a")), real + "/missing/a");
    EXPECT_EQ(resolveSymlinks(m_home.path("dangling/x")), m_home.path("nowhere/deep/x"));
    EXPECT_EQ(resolveSymlinks(m_home.path("real/app/")), real);

    link(m_home.path("loopB"), "loopA");
    link(m_home.path("loopA"), "loopB");
    EXPECT_FALSE(resolveSymlinks(m_home.path("loopA/x")).has_value());
}

TEST_F(ProjectPathsTest, CanonicalProjectPathExpandsTildeAndResolvesLinks)
{
    const QString real = mkdir("code/app");
    link(real, "app-link");
    EXPECT_EQ(canonicalProjectPath("~/app-link/"), real);
    EXPECT_EQ(canonicalProjectPath("~/code/app/../app"), real);
    EXPECT_EQ(canonicalProjectPath("~/not-there/x"), m_home.path("not-there/x"));
}

TEST_F(ProjectPathsTest, ContainmentFollowsLinkedFoldersButNotTheLastComponent)
{
    const QString project = mkdir("project");
    const QString outside = mkdir("outside");
    mkdir("project/.cursor/rules");
    link(outside, "project/.claude");                        // provider folder redirected outside
    link(outside, "project/.cursor/rules/shared");           // the component itself is a link
    link(project + "/.cursor", "project/.cursor-alias");     // a link that stays inside
    link(m_home.path("elsewhere/new"), "project/.opencode"); // dangling link pointing outside

    EXPECT_TRUE(isContainedAfterResolvingLinks(project + "/.cursor/rules/style.mdc", project));
    EXPECT_TRUE(isContainedAfterResolvingLinks(project + "/.cursor/rules/shared", project));
    EXPECT_TRUE(isContainedAfterResolvingLinks(project + "/.cursor-alias/rules/x", project));
    EXPECT_TRUE(isContainedAfterResolvingLinks(project, project));
    EXPECT_FALSE(isContainedAfterResolvingLinks(project + "/.claude/skills/lint", project));
    EXPECT_FALSE(isContainedAfterResolvingLinks(project + "/.opencode/skills/lint", project));
    EXPECT_FALSE(isContainedAfterResolvingLinks(project + "/../outside/x", project));
    EXPECT_FALSE(isContainedAfterResolvingLinks(m_home.path("projectx/a"), project));

    // A root reached through a link contains what lies inside its target.
    link(project, "project-link");
    EXPECT_TRUE(
        isContainedAfterResolvingLinks(m_home.path("project-link/.cursor/rules/a"), m_home.path("project-link")));
}

namespace {

// What the kernel answers for path, taken from the folder from: where it leads and whether that is a folder, or the
// errno of its walk.
PathWalker::Answer kernelWalk(const QByteArray &path, const QByteArray &from)
{
    const int folder = ::open(from.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int fd = ::openat(folder, path.constData(), O_PATH | O_CLOEXEC);
    const int error = errno;
    ::close(folder);
    if (fd < 0) {
        return {PathWalker::End::missing, {}, error};
    }
    QByteArray place(4096, Qt::Uninitialized);
    const ssize_t length = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), place.data(),
                                      size_t(place.size()));
    struct stat info {};
    ::fstat(fd, &info);
    ::close(fd);
    place.truncate(std::max<ssize_t>(length, 0));
    return {PathWalker::End::reached, place, 0, S_ISDIR(info.st_mode)};
}

// Ours next to the kernel's: equal when both reached the same place, or both failed with the same errno.
std::pair<std::string, std::string> sideBySide(const PathWalker::Answer &ours, const PathWalker::Answer &kernel)
{
    const auto text = [](const PathWalker::Answer &answer) {
        const QByteArray text = answer.reached() ? QByteArray(answer.place + (answer.folder ? " (folder)" : ""))
                                                 : QByteArray("errno " + QByteArray::number(answer.error));
        return text.toStdString();
    };
    return {text(ours), text(kernel)};
}

} // namespace

// The walk that judges copies must read paths as the kernel does. Generated shapes (folders, files, missing parts,
// links relative and absolute, chains, loops, "." and "..", names that are not UTF-8, trailing slashes) are walked by
// both, first as the disk is, then as an operation would leave it (a folder replaced by a staged copy, a link and a
// file taken away), which the kernel is asked about once the disk has been changed that way.
TEST_F(ProjectPathsTest, TheWalkAgreesWithTheKernelOnGeneratedShapes)
{
    const QByteArray root = QFile::encodeName(QFileInfo(mkdir("walk")).canonicalFilePath());
    const QByteArray away = QFile::encodeName(QFileInfo(mkdir("away")).canonicalFilePath());
    const QByteArray latin = QByteArray("caf\xe9");
    const auto at = [&](const QByteArray &relative) -> QByteArray { return root + '/' + relative; };
    const auto makeFolder = [&](const QByteArray &relative) { ASSERT_EQ(::mkdir(at(relative).constData(), 0755), 0); };
    const auto makeFile = [&](const QByteArray &relative) {
        const int fd = ::open(at(relative).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << relative.constData();
        ::close(fd);
    };
    const auto makeLink = [&](const QByteArray &target, const QByteArray &relative) {
        ASSERT_EQ(::symlink(target.constData(), at(relative).constData()), 0) << relative.constData();
    };
    // Names that are not UTF-8 would keep the temp folder from being removed as text: they go by their bytes.
    struct RemoveLatin {
        std::function<void()> remove;
        ~RemoveLatin() { remove(); }
    } removeLatin{[&] {
        for (const QByteArray &folder : {root, QByteArray(root + "/d")}) {
            ::unlink(QByteArray(folder + '/' + latin + '/' + latin + ".md").constData());
            ::rmdir(QByteArray(folder + '/' + latin).constData());
        }
    }};
    const QByteArrayList folders = {"", "d/", "d/e/", "d/e/f/"};
    for (const QByteArray &folder : folders.mid(1)) {
        makeFolder(folder);
    }
    for (const QByteArray &folder : {QByteArray(), QByteArray("d/")}) {
        makeFolder(folder + latin);
        makeFile(folder + latin + '/' + latin + ".md");
    }
    for (const QByteArray &folder : folders) {
        makeFile(folder + "file");
        makeFile(folder + "x.md");
    }
    makeFolder("stage");
    makeFolder("stage/sub");
    makeFile("stage/y.md");
    makeFile("stage/sub/y.md");
    makeLink("../file", "stage/up");
    makeLink("sub/../y.md", "stage/down");

    QList<QByteArray> pool = {"d",  "e",    "f",       "file", "x.md", "y.md", "sub",
                              "up", "down", "missing", ".",    "..",   latin,  QByteArray(latin + ".md"),
                              "c0", "c1",   "loopA",   "dead"};
    // A chain of 41 links (one more than the kernel follows from c0, just enough from c1), a loop, a dangling link.
    for (int i = 0; i < 41; ++i) {
        makeLink(i < 40 ? QByteArray("c" + QByteArray::number(i + 1)) : QByteArray("d"),
                 QByteArray("c" + QByteArray::number(i)));
    }
    makeLink("loopB", "loopA");
    makeLink(at("loopA"), "loopB");
    makeLink(at("missing/x"), "dead");

    std::mt19937 random(20261215);
    const auto pick = [&](int size) { return int(random() % unsigned(size)); };
    // Half the parts from the names every folder has, so that enough paths lead somewhere.
    const QByteArrayList common = {"d", "e", "file", "x.md", ".", "..", latin};
    const auto somePath = [&](int most) {
        QByteArrayList parts;
        for (int count = 1 + pick(most); count > 0; --count) {
            parts.append(pick(2) == 0 ? common[pick(int(common.size()))] : pool[pick(int(pool.size()))]);
        }
        return parts.join('/');
    };
    // Links of the same names in three folders, made in turns with the pool growing, so that links lead through
    // earlier ones.
    for (int i = 0; i < 24; ++i) {
        const QByteArray name = QByteArray("l" + QByteArray::number(i));
        for (const QByteArray &folder : folders.mid(0, 3)) {
            const QByteArray text = somePath(3);
            makeLink(pick(3) == 0 ? at(text) : text, folder + name);
        }
        pool.append(name);
    }

    struct Query {
        QByteArray path;
        QByteArray from;
    };
    const QByteArrayList starts = {root, at("d"), at("d/e")};
    std::vector<Query> queries;
    for (int i = 0; i < 4000; ++i) {
        QByteArray path = somePath(4);
        if (pick(7) == 0) {
            path += '/';
        }
        const bool absolute = pick(3) != 0;
        queries.push_back({absolute ? at(path) : path, starts[pick(3)]});
    }
    for (const QByteArray &path :
         {QByteArray("c0"), QByteArray("c1"), QByteArray("c1/"), QByteArray("c1/file"), QByteArray("missing/../file"),
          QByteArray("file/.."), QByteArray("d/./e/../file/"), QByteArray(latin + '/' + latin + ".md"),
          QByteArray("loopA/x"), QByteArray("dead")}) {
        queries.push_back({at(path), root});
    }

    std::map<std::string, int> ends; // how the kernel's walks ended, by kind
    int linksAtTheEnd = 0;
    {
        PathWalker walker;
        for (const Query &query : queries) {
            const PathWalker::Answer kernelAnswer = kernelWalk(query.path, query.from);
            const auto [ours, kernel] = sideBySide(walker.walk(query.path, query.from), kernelAnswer);
            ASSERT_EQ(ours, kernel) << query.path.constData() << " from " << query.from.constData();
            ++ends[kernel.starts_with("errno") ? kernel : kernel.ends_with("(folder)") ? "folder" : "file"];
            // A path that ends in a link: its folder walked, then the link's text followed from there.
            const QByteArray whole = query.path.startsWith('/') ? query.path : query.from + '/' + query.path;
            const qsizetype slash = whole.lastIndexOf('/');
            const std::expected<QByteArray, int> text = readLinkText(AT_FDCWD, whole.constData());
            if (!text || slash <= 0) {
                continue;
            }
            const PathWalker::Answer folder = walker.walk(whole.left(slash));
            if (folder.reached() && folder.folder) {
                ++linksAtTheEnd;
                const auto [byLink, same] =
                    sideBySide(walker.walkLink(folder.place, *text, folder.follows), kernelAnswer);
                ASSERT_EQ(byLink, same) << query.path.constData() << " by its link";
            }
        }
    }
    EXPECT_GT(linksAtTheEnd, 100);
    // The shapes reach folders and files, and fail every way the kernel's walk fails here.
    for (const char *end : {"folder", "file", "errno 2", "errno 20", "errno 40"}) {
        EXPECT_GT(ends[end], 20) << end;
    }

    // The same paths with d/e replaced by stage, l3 and d/file gone; "stage" itself is never named by a query.
    PathWalker overlay;
    overlay.show(at("d/e"), at("stage"));
    overlay.remove(at("l3"));
    overlay.remove(at("d/file"));
    std::vector<PathWalker::Answer> answers;
    for (const Query &query : queries) {
        answers.push_back(overlay.walk(query.path, query.from));
    }
    const std::pair<QByteArray, QByteArray> changes[] = {
        {at("d/e"), away + "/e"}, {at("stage"), at("d/e")}, {at("l3"), away + "/l3"}, {at("d/file"), away + "/file"}};
    for (const auto &[from, to] : changes) {
        ASSERT_EQ(::rename(from.constData(), to.constData()), 0) << from.constData();
    }
    for (size_t i = 0; i < queries.size(); ++i) {
        const Query &query = queries[i];
        const auto [ours, kernel] = sideBySide(answers[i], kernelWalk(query.path, query.from));
        ASSERT_EQ(ours, kernel) << query.path.constData() << " from " << query.from.constData();
    }

    // Then, on the disk as it is now, with a link holding another text, a file out of sight, an empty folder where
    // nothing was, and a change shown and taken back after walks went through it.
    PathWalker shaped;
    shaped.show(at("d"), away, 1);
    for (size_t i = 0; i < queries.size(); i += 5) {
        (void)shaped.walk(queries[i].path, queries[i].from);
    }
    shaped.unshow(at("d"));
    const QByteArray text = somePath(3);
    shaped.showLink(at("l5"), text);
    shaped.showNothing(at("d/x.md"));
    shaped.showFolder(at("missing"));
    answers.clear();
    for (const Query &query : queries) {
        answers.push_back(shaped.walk(query.path, query.from));
    }
    ASSERT_EQ(::unlink(at("l5").constData()), 0);
    makeLink(text, "l5");
    ASSERT_EQ(::rename(at("d/x.md").constData(), QByteArray(away + "/x.md").constData()), 0);
    makeFolder("missing");
    for (size_t i = 0; i < queries.size(); ++i) {
        const Query &query = queries[i];
        const auto [ours, kernel] = sideBySide(answers[i], kernelWalk(query.path, query.from));
        ASSERT_EQ(ours, kernel) << query.path.constData() << " from " << query.from.constData() << " (l5 -> "
                                << text.constData() << ")";
    }
}

// A walk tells which shown places it met, also where it takes what an earlier walk found through a link.
TEST_F(ProjectPathsTest, AWalkTellsTheShownPlacesItMeets)
{
    const QByteArray root = QFile::encodeName(QFileInfo(mkdir("met")).canonicalFilePath());
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(root + "/content/docs")));
    ASSERT_EQ(::symlink("shown/docs", QByteArray(root + "/into").constData()), 0);
    PathWalker walker;
    walker.show(root + "/shown", root + "/content", 7);
    walker.showFolder(root + "/made");
    struct Row {
        const char *path;
        bool asLinkText; // followed as the text of a link in root, rather than walked as a path
        QSet<int> met;
    };
    const Row rows[] = {
        {"/into/", false, {7}}, {"/into", false, {7}},       {"into/.", true, {7}},
        {"/made", false, {}},   {"/shown/docs", false, {7}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path);
        for (int time = 0; time < 2; ++time) { // the second time from what the first one found
            QSet<int> met;
            walker.record(&met);
            const PathWalker::Answer answer =
                row.asLinkText ? walker.walkLink(root, row.path) : walker.walk(root + row.path);
            walker.record(nullptr);
            EXPECT_TRUE(answer.reached());
            EXPECT_EQ(met, row.met);
        }
    }
}
