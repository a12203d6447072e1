#include "hanging_tool.h"
#include "install/fetch_work_folder.h"
#include "install/zip_archive_extractor.h"
#include "support/https_fixture.h"
#include "support/small_pool.h"
#include "support/temp_home.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace mivolk {
namespace {

using test::buildZip;
using test::readFile;
using test::writeFile;
using test::zipTree;
using Kind = ZipArchiveError::Kind;

class ZipArchiveExtractorTest : public ::testing::Test {
protected:
    QTemporaryDir m_dir;

    QString archive(const QByteArray &bytes, const QString &name = QStringLiteral("archive.zip"))
    {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }
    QString destination() const { return m_dir.filePath(QStringLiteral("deep/new folder/extracted")); }

    // Archives written by steer_zip.py (Python's zipfile, then the named steering), all in one run: each command with
    // its arguments, the archive it writes last.
    void steerAll(const QList<QStringList> &commands)
    {
        QProcess python;
        python.setProcessChannelMode(QProcess::MergedChannels);
        python.start(QStringLiteral("python3"), {QStringLiteral(MIVOLK_STEER_ZIP), QStringLiteral("batch")});
        for (const QStringList &command : commands) {
            python.write(command.join(u'\t').toUtf8() + '\n');
        }
        python.closeWriteChannel();
        EXPECT_TRUE(python.waitForFinished(120'000) && python.exitCode() == 0) << python.readAll().constData();
    }
    // One such archive, named `name` in the test's folder.
    QString steered(const QStringList &arguments, const QString &name)
    {
        const QString path = m_dir.filePath(name);
        steerAll({arguments + QStringList{path}});
        return path;
    }
    // The real tool, noting in "tool-ran" each time it runs.
    QString notingTool()
    {
        const QString path = m_dir.filePath(QStringLiteral("noting-unzip"));
        EXPECT_TRUE(writeFile(path, "#!/bin/sh\necho \"$1\" >> '" + QFile::encodeName(toolRuns()) +
                                        "'\nexec /usr/bin/unzip \"$@\"\n"));
        EXPECT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        return path;
    }
    QString toolRuns() const { return m_dir.filePath(QStringLiteral("tool-ran")); }
    // The runs the noting tool made since the last call, by their first argument ("-Z -p -q"); the log starts afresh.
    std::string runsOfTheTool() const
    {
        const QStringList runs = QString::fromUtf8(readFile(toolRuns())).split(u'\n', Qt::SkipEmptyParts);
        QFile::remove(toolRuns());
        return runs.join(u' ').toStdString();
    }
    // A skill whose first file is encrypted and whose second, the directory's last record, is not.
    QString encryptedFirst()
    {
        QTemporaryDir tree;
        EXPECT_TRUE(writeFile(tree.filePath("owner-repo-abc123/SKILL.md"), "# Skill\n"));
        EXPECT_TRUE(writeFile(tree.filePath("owner-repo-abc123/README.md"), "read me\n"));
        const QString path = m_dir.filePath(QStringLiteral("encrypted-first.zip"));
        for (const QStringList &arguments : {QStringList{"-q", "-P", "secret", path, "owner-repo-abc123/SKILL.md"},
                                             QStringList{"-q", path, "owner-repo-abc123/README.md"}}) {
            QProcess zip;
            zip.setWorkingDirectory(tree.path());
            zip.start(QStringLiteral("zip"), arguments);
            EXPECT_TRUE(zip.waitForFinished(60'000) && zip.exitCode() == 0);
        }
        return path;
    }
};

// Bytes to put after an archive of `size` bytes so that its end record stands further from the end than a comment
// can put it (65,557 bytes), where the tool still finds it: the tool reads the last 66,000 bytes in whole 8 KB blocks
// counted from the start of the file, so these make it read 74,191.
QByteArray bytesBeyondAComment(qint64 size)
{
    constexpr qint64 least = 65'600;
    return QByteArray(least + ((8191 + 66'000 - size - least) % 8192 + 8192) % 8192, 'x');
}

// A name for steer_zip.py's "raw": stored as `how` says, byte for byte.
QString rawName(const char *how, const QByteArray &name)
{
    return QString::fromLatin1(how) + u':' + QString::fromLatin1(name.toHex());
}

// The files under a folder, by their paths from it as bytes, which need not be UTF-8 (and then QDir skips them).
QList<QByteArray> filesIn(const QString &folder)
{
    QProcess find;
    find.start(QStringLiteral("find"), {folder, "-type", "f", "-printf", "%P\\n"});
    find.waitForFinished(60'000);
    QList<QByteArray> files = find.readAllStandardOutput().split('\n');
    files.removeAll(QByteArray());
    std::ranges::sort(files);
    return files;
}

// What a folder holds, whatever the bytes of its names: each entry's path, type, mode and link target, in order,
// and each file's content.
QByteArray treeShape(const QString &folder)
{
    QProcess find;
    find.start(QStringLiteral("find"), {folder, "-mindepth", "1", "-printf", "%P\\t%y\\t%m\\t%l\\n"});
    find.waitForFinished(60'000);
    QList<QByteArray> entries = find.readAllStandardOutput().split('\n');
    std::ranges::sort(entries);
    QByteArray shape;
    for (const QByteArray &entry : entries) {
        const QList<QByteArray> fields = entry.split('\t');
        shape += entry + '\n';
        if (fields.size() > 1 && fields[1] == "f") {
            shape += readFile(QFile::decodeName(QFile::encodeName(folder) + '/' + fields[0])) + '\n';
        }
    }
    return shape;
}

// Removes a folder whose names need not be UTF-8, which QDir cannot remove.
void removeTree(const QString &folder)
{
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), folder});
}

// How many entries the real tool lists in the archive, complaints or not. Listed as it reads an archive to unpack it
// ("unzip -l"), not as zipinfo ("unzip -Z"), which looks for the end record further back.
int entriesTheToolReads(const QString &archivePath)
{
    QProcess unzip;
    unzip.start(QStringLiteral("/usr/bin/unzip"), {QStringLiteral("-qql"), archivePath});
    unzip.waitForFinished(120'000);
    return int(unzip.readAllStandardOutput().count('\n'));
}

// Whether the tool's own listing of an archive shows an entry that may not be unpacked, read in other forms than the
// extractor reads it: the names alone ("unzip -Z1"), and the verbose listing ("unzip -Zv") for encryption and types.
bool theToolListsAnEntryToRefuse(const QString &archivePath, qint64 maxEntries)
{
    const auto listing = [&archivePath](const QString &form) {
        QProcess unzip;
        unzip.setStandardInputFile(QProcess::nullDevice());
        unzip.start(QStringLiteral("/usr/bin/unzip"), {form, archivePath});
        unzip.waitForFinished(120'000);
        return QString::fromUtf8(unzip.readAllStandardOutput());
    };
    const QStringList names = listing(QStringLiteral("-Z1")).split(u'\n', Qt::SkipEmptyParts);
    const bool climbs = std::any_of(names.cbegin(), names.cend(), [](const QString &name) {
        return name.startsWith(u'/') || name.split(u'/').contains(QStringLiteral(".."));
    });
    static const QRegularExpression refused(QStringLiteral("file security status: +encrypted|"
                                                           "Unix file attributes \\(\\d+ octal\\): +[pcbs]"));
    return names.size() > maxEntries || climbs || listing(QStringLiteral("-Zv")).contains(refused);
}

// What an extraction said when run in a child process whose controlling terminal is a fresh pseudo-terminal, as when
// Mivolk is started from a terminal. A tool that asks that terminal for a password waits for ever; the wait here is
// bounded, and such a child is reported as not ended.
struct TerminalRun {
    bool ended = false;
    QString refusal; // the refusal's text; empty when the archive was unpacked
};

TerminalRun extractUnderTerminal(const QStringList &arguments)
{
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_TRUE(terminal >= 0 && ::grantpt(terminal) == 0 && ::unlockpt(terminal) == 0);
    const QByteArray device = ::ptsname(terminal);
    QProcess child;
    child.setChildProcessModifier([device] {
        ::setsid();
        ::ioctl(::open(device.constData(), O_RDWR), TIOCSCTTY, 0);
    });
    child.setStandardInputFile(QProcess::nullDevice());
    child.start(QStringLiteral(MIVOLK_WRITE_CHILD), QStringList{QStringLiteral("extract")} + arguments);
    TerminalRun run;
    run.ended = child.waitForFinished(20'000);
    if (!run.ended) {
        child.kill(); // and with it, as it leads the terminal's session, whatever still waits on the terminal
        child.waitForFinished(-1);
    }
    run.refusal = QString::fromUtf8(child.readAllStandardError());
    ::close(terminal);
    return run;
}

TEST_F(ZipArchiveExtractorTest, UnpacksIntoANewFolderOverwritingWhatIsThere)
{
    const QString zip =
        archive(zipTree({{"SKILL.md", "# Skill\n", {}}, {"scripts/run me.sh", "echo\n", {}}, {".hidden", "h", {}}}),
                QStringLiteral("my archive (1).zip"));
    ASSERT_TRUE(writeFile(destination() + "/owner-repo-abc123/SKILL.md", "old"));
    ASSERT_TRUE(writeFile(destination() + "/keep.txt", "kept"));

    ASSERT_TRUE(ZipArchiveExtractor().extract(zip, destination()));
    EXPECT_EQ(readFile(destination() + "/owner-repo-abc123/SKILL.md"), "# Skill\n");
    EXPECT_EQ(readFile(destination() + "/owner-repo-abc123/scripts/run me.sh"), "echo\n");
    EXPECT_EQ(readFile(destination() + "/owner-repo-abc123/.hidden"), "h");
    EXPECT_EQ(readFile(destination() + "/keep.txt"), "kept");
}

// Each way the tool fails says what went wrong: a broken archive is damaged, an empty one holds nothing, a tool that
// is not there or cannot list is named as such, what the tool could not write is told as its messages tell it (two
// entries for one place, an entry below a link, the system's reason for a file it could not make), and only a
// failure of the tool's own keeps its status.
TEST_F(ZipArchiveExtractorTest, ToolFailuresSayWhatWentWrong)
{
    const QByteArray plain = buildZip({{"top/a.md", "checked data"}});
    const test::ArchivesTheToolFailsOn broken(plain);
    // Two entries whose directory records lead to the same data.
    QByteArray overlapping = buildZip({{"top/a.md", "hello"}, {"top/b.md", "world"}});
    qToLittleEndian<quint32>(0, overlapping.data() + overlapping.lastIndexOf("PK\x01\x02") + 42);
    const QString longName = QStringLiteral("top/") + QString(300, u'a');
    const QString onePlace =
        QStringLiteral("The archive holds two entries for one place (top/x), so it could not be unpacked");
    const QString notExecutable = m_dir.filePath(QStringLiteral("not-executable-unzip"));
    ASSERT_TRUE(writeFile(notExecutable, "#!/bin/sh\nexec /usr/bin/unzip \"$@\"\n"));
    const QString damaged = QStringLiteral("The archive is damaged, so it could not be unpacked");
    const struct {
        const char *label;
        QByteArray archive;
        QString tool;
        Kind kind;
        QString said; // how the text starts
    } cases[] = {
        {"an entry the tool cannot find", broken.lostEntry, {}, Kind::damaged, damaged},
        {"a checksum that does not match", broken.badChecksum, {}, Kind::damaged, damaged},
        {"no entry at all", buildZip({}), {}, Kind::empty, "The archive is empty, so there is nothing to unpack"},
        {"an unknown compression method",
         broken.unknownMethod,
         {},
         Kind::processFailed,
         "Unzip process failed with code 81."},
        {"no tool at the path", plain, m_dir.filePath(QStringLiteral("no-such-unzip")), Kind::toolMissing,
         "The archive could not be unpacked: unzip is not installed"},
        {"no tool of the name in PATH", plain, QStringLiteral("no-such-unzip-anywhere"), Kind::toolMissing,
         "The archive could not be unpacked: unzip is not installed"},
        {"a tool that may not be run", plain, notExecutable, Kind::extractionFailed, "Extraction failed: "},
        {"a tool that cannot list", plain, test::listlessUnzip(m_dir.path()), Kind::toolCannotList,
         "The archive could not be unpacked: the unzip found cannot list archives"},
        {"a file where a folder is", buildZip({{"top/x/y.md", "y"}, {"top/x", "x"}}), {}, Kind::sharedPlace, onePlace},
        {"a folder where a file is", buildZip({{"top/x", "x"}, {"top/x/y.md", "y"}}), {}, Kind::sharedPlace, onePlace},
        {"a link where a folder is",
         buildZip({{"top/x/y.md", "y"}, {"top/x", ".", 0120777}}),
         {},
         Kind::sharedPlace,
         onePlace},
        {"a file written through a link",
         buildZip({{"top/x", "sub", 0120777}, {"top/sub/k.md", "k"}, {"top/x/y.md", "y"}}),
         {},
         Kind::writtenThroughLink,
         "The archive holds an entry written through a link (top/x), so it could not be unpacked"},
        {"entries whose data overlap", overlapping, {}, Kind::damaged, damaged},
        {"a program before the archive", "#!/bin/sh\nexit 0\n" + plain, {}, Kind::damaged, damaged},
        {"a file name too long to make",
         buildZip({{longName + ".md", "x"}}),
         {},
         Kind::extractionFailed,
         "Extraction failed: Could not create " + longName + ".md: File name too long"},
        {"a folder name too long to make",
         buildZip({{longName + "/x.md", "x"}}),
         {},
         Kind::extractionFailed,
         "Extraction failed: Could not create " + longName + ": File name too long"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ZipArchiveExtractor extractor;
        if (!c.tool.isEmpty()) {
            extractor.unzipPath = c.tool;
        }
        const auto result = extractor.extract(archive(c.archive), destination());
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, c.kind);
        EXPECT_TRUE(errorDescription(result.error()).startsWith(c.said))
            << errorDescription(result.error()).toStdString();
        EXPECT_FALSE(QFileInfo::exists(destination()));
    }
    // The real tool lists and unpacks the same archive.
    EXPECT_TRUE(ZipArchiveExtractor().extract(archive(plain), destination()));
}

TEST_F(ZipArchiveExtractorTest, HostileArchivesAreRefusedWhole)
{
    const QString outside = m_dir.filePath(QStringLiteral("deep/new folder/escaped"));
    const struct {
        const char *label;
        QList<test::ZipEntry> entries;
        QString entry;
        bool beforeTheTool;
    } cases[] = {
        {"parent folder", {{"top/ok.md", "ok"}, {"top/../../escaped", "x"}}, "top/../../escaped", true},
        {"absolute path", {{"top/ok.md", "ok"}, {outside, "x"}}, outside, true},
        {"backslash parent", {{"top/ok.md", "ok"}, {"top\\..\\..\\escaped", "x"}}, "top\\..\\..\\escaped", true},
        // The tool leaves DEL out of a name it writes, so it writes these parts as "..".
        {"parts written as ..",
         {{"top/ok.md", "ok"}, {"top/.\x7f./.\x7f./.\x7f./x.md", "x"}},
         "top/.\x7f./.\x7f./.\x7f./x.md",
         true},
        {"pipe", {{"top/ok.md", "ok"}, {"top/pipe", "", 0010644}}, "top/pipe", true},
        {"device", {{"top/ok.md", "ok"}, {"top/dev", "", 0020644}}, "top/dev", true},
        {"link out", {{"top/ok.md", "ok"}, {"top/link", "../../../../etc/passwd", 0120777}}, "top/link", false},
        {"absolute link", {{"top/ok.md", "ok"}, {"top/link", "/etc", 0120777}}, "top/link", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        QDir(m_dir.filePath("deep")).removeRecursively();
        const auto result = ZipArchiveExtractor().extract(archive(buildZip(c.entries)), destination());
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, Kind::unsafeEntry);
        EXPECT_EQ(result.error().message, c.entry);
        EXPECT_EQ(errorDescription(result.error()), "Unsafe archive entry: " + c.entry);
        EXPECT_FALSE(QFileInfo::exists(outside));
        EXPECT_FALSE(QFileInfo::exists(destination())); // refused before the tool ran or cleared after
        Q_UNUSED(c.beforeTheTool);
    }
    // A chain of links each harmless as text: "s" leads to its own folder, so "s/s/s/../../.." climbs out of it.
    QDir(m_dir.filePath("deep")).removeRecursively();
    const auto chain = ZipArchiveExtractor().extract(
        archive(zipTree({{"s", {}, "."}, {"esc", {}, "s/s/s/../../.."}, {"ok.md", "ok", {}}})), destination());
    ASSERT_FALSE(chain);
    EXPECT_EQ(chain.error(), (ZipArchiveError{Kind::unsafeEntry, 0, "owner-repo-abc123/esc", 0, 0}));
    EXPECT_FALSE(QFileInfo::exists(destination()));
    // A link leading out in a folder whose name is not UTF-8, which QDir passes over: the name "\x83^" in CP932.
    QByteArray hidden = buildZip({{"top/ok.md", "ok"}, {"top/XX/out", "../../../../escaped", 0120777}});
    hidden.replace("top/XX/", "top/\x83^/");
    const auto below = ZipArchiveExtractor().extract(archive(hidden), destination());
    ASSERT_FALSE(below);
    EXPECT_EQ(errorDescription(below.error()), "Unsafe archive entry: top/\\x83^/out");
    EXPECT_FALSE(QFileInfo::exists(destination()));
    const auto inside = ZipArchiveExtractor().extract(
        archive(buildZip({{"top/ok.md", "ok"}, {"top/link", "ok.md", 0120777}})), destination());
    EXPECT_TRUE(inside);
    EXPECT_TRUE(QFileInfo(destination() + "/top/link").isSymLink());
}

TEST_F(ZipArchiveExtractorTest, DeclaredSizesAndCountsBeyondTheLimitsAreRefusedUnread)
{
    ZipArchiveExtractor small;
    small.maxUnpackedBytes = 10;
    const auto large = small.extract(archive(buildZip({{"a", "123456"}, {"b", "789012"}})), destination());
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error(), (ZipArchiveError{Kind::tooLarge, 0, {}, 12, 10}));
    EXPECT_FALSE(QFileInfo::exists(destination() + "/a"));

    // Headers that understate the size pass the first check; the tool can still write no file past the limit.
    ZipArchiveExtractor lied;
    lied.maxUnpackedBytes = 1000;
    const QByteArray zeros(100'000, '\0');
    const auto understated =
        lied.extract(archive(buildZip({{"top/zeros.bin", zeros, 0100644, true, 10}})), destination());
    ASSERT_FALSE(understated);
    EXPECT_EQ(understated.error().kind, Kind::tooLarge);
    EXPECT_TRUE(errorDescription(understated.error())
                    .startsWith("Archive too large: 1001 unpacked exceeds the limit "
                                "of 1000"))
        << errorDescription(understated.error()).toStdString();
    EXPECT_FALSE(QFileInfo::exists(destination())); // no partial file

    ZipArchiveExtractor few;
    few.maxEntries = 1;
    const auto crowded = few.extract(archive(buildZip({{"a", "1"}, {"b", "2"}})), destination());
    EXPECT_EQ(crowded.error(), (ZipArchiveError{Kind::tooManyEntries, 0, {}, 2, 1}));
    EXPECT_EQ(errorDescription(crowded.error()),
              "The archive holds too many files (more than 1), so it could not be unpacked");
}

TEST_F(ZipArchiveExtractorTest, EveryDirectoryRecordCountsWhateverTheEndRecordSays)
{
    // 65,546 empty entries under an end record that says 10: the tool compares the two counts only modulo 65,536, so
    // it takes them as agreeing and would unpack every entry.
    QList<test::ZipEntry> entries;
    for (int i = 0; i < 65'546; ++i) {
        entries.append({QStringLiteral("top/%1").arg(i), {}});
    }
    QByteArray bytes = buildZip(entries);
    char *endRecord = bytes.data() + bytes.size() - 22;
    qToLittleEndian<quint16>(10, endRecord + 8);  // entries on this disk
    qToLittleEndian<quint16>(10, endRecord + 10); // entries in all

    const auto result = ZipArchiveExtractor().extract(archive(bytes), destination());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), (ZipArchiveError{Kind::tooManyEntries, 0, {}, 20'001, 20'000}));
    EXPECT_FALSE(QFileInfo::exists(destination()));
}

TEST_F(ZipArchiveExtractorTest, EncryptedArchivesAreRefusedWithoutWaitingForAPassword)
{
    const QByteArray encrypted =
        zipTree({{"SKILL.md", "# Skill\n", {}}}, QStringLiteral("owner-repo-abc123"), "secret");
    const QString plain = archive(zipTree({{"SKILL.md", "# Skill\n", {}}}), QStringLiteral("plain.zip"));
    // The real tool handed the encrypted archive in place of the plain one the extractor looked at and listed: no
    // check sees the password question coming, only the lack of a terminal ends it.
    const QString swapping = m_dir.filePath(QStringLiteral("unzip"));
    ASSERT_TRUE(writeFile(swapping, "#!/bin/sh\n[ \"$1\" = -Z ] && exec /usr/bin/unzip \"$@\"\n"
                                    "for a; do shift; [ \"$a\" = '" +
                                        plain.toUtf8() + "' ] && a='" + archive(encrypted).toUtf8() +
                                        "'; set -- \"$@\" \"$a\"; done\nexec /usr/bin/unzip \"$@\"\n"));
    ASSERT_TRUE(QFile::setPermissions(swapping, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString sentence = QStringLiteral("The archive is encrypted, so it could not be unpacked");
    const struct {
        const char *label;
        QStringList arguments;
        QString refusal; // how the text starts
    } cases[] = {
        {"encrypted", {archive(encrypted, "a.zip"), destination()}, sentence},
        // A self-extracting archive's program before the zip data moves every offset; the tool finds its way anyway.
        {"after a program", {archive("#!/bin/sh\nexit 0\n" + encrypted, "b.zip"), destination()}, sentence},
        {"unseen", {plain, destination(), swapping}, QStringLiteral("Unzip process failed with code ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const TerminalRun run = extractUnderTerminal(c.arguments);
        ASSERT_TRUE(run.ended) << "the tool waited for a password on the terminal";
        EXPECT_TRUE(run.refusal.startsWith(c.refusal)) << run.refusal.toStdString();
        EXPECT_FALSE(QFileInfo::exists(destination()));
    }
    EXPECT_EQ(ZipArchiveExtractor().extract(archive(encrypted), destination()).error(),
              (ZipArchiveError{Kind::encrypted, 0, {}, 0, 0}));
}

TEST_F(ZipArchiveExtractorTest, EntriesThatUnpackPastTheLimitTogetherPutNoMoreThanTheLimitOnDisk)
{
    // Twenty entries of 99,000 zeros whose headers claim 1,000 bytes each: the directory passes, every file alone
    // stays under the limit of 100,000, together they unpack to twenty times it.
    QList<test::ZipEntry> entries;
    for (int i = 0; i < 20; ++i) {
        entries.append({QStringLiteral("top/zeros%1.bin").arg(i), QByteArray(99'000, '\0'), 0100644, true, 1000});
    }
    // The real tool, wrapped to note how many bytes each extracting run left before the extractor cleared them.
    const QString written = m_dir.filePath(QStringLiteral("written"));
    const QString wrapper = m_dir.filePath(QStringLiteral("unzip"));
    const QByteArray measure = "find '" + destination().toUtf8() +
                               "' -type f -printf '%s\\n' | awk '{s+=$1} END {print s+0}' >> '" + written.toUtf8() +
                               "'\n";
    ASSERT_TRUE(
        writeFile(wrapper, "#!/bin/sh\ncase \"$1\" in -p|-Z) exec /usr/bin/unzip \"$@\";; esac\n/usr/bin/unzip \"$@\"\n"
                           "status=$?\n" +
                               measure + "exit $status\n"));
    ASSERT_TRUE(QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ZipArchiveExtractor bounded;
    bounded.unzipPath = wrapper;
    bounded.maxUnpackedBytes = 100'000;
    const QString bomb = archive(buildZip(entries));

    const auto result = bounded.extract(bomb, destination());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), (ZipArchiveError{Kind::tooLarge, 0, {}, 100'001, 100'000}));
    for (const QByteArray &run : readFile(written).split('\n')) {
        EXPECT_LE(run.toLongLong(), bounded.maxUnpackedBytes);
    }
    EXPECT_FALSE(QFileInfo::exists(destination()));

    // Under the limit the same entries unpack whole through both runs.
    bounded.maxUnpackedBytes = 20 * 99'000;
    ASSERT_TRUE(bounded.extract(bomb, destination()));
    EXPECT_EQ(QFileInfo(destination() + "/top/zeros19.bin").size(), 99'000);
}

// Layouts that steer a reader of the directory: the walk refuses them before the tool runs, or the tool's own listing
// does before it unpacks, so nothing is written. One such layout: the tool takes an end record's signature in the last
// 21 bytes, one short of a whole record, where the archive is over 8 KiB and ends a few bytes past a multiple of it;
// the walk wants a whole record and takes a decoy just before it, which counts the directory's last record alone.
TEST_F(ZipArchiveExtractorTest, ArchivesThatSteerTheWalkAreRefusedBeforeTheToolUnpacks)
{
    const QByteArray encrypted =
        zipTree({{"SKILL.md", "# Skill\n", {}}}, QStringLiteral("owner-repo-abc123"), "secret");
    const QString encryptedPath = archive(encrypted, "encrypted.zip");
    const QString encryptedFirstPath = encryptedFirst();
    const QString dotdot = archive(buildZip({{"top/../../escaped", "x"}, {"top/ok.md", "ok"}}), "dotdot.zip");
    const QString pipe = archive(buildZip({{"top/pipe", "", 0010644}, {"top/ok.md", "ok"}}), "pipe.zip");
    const QString link = archive(buildZip({{"top/link", "../../../etc", 0120777}, {"top/ok.md", "ok"}}), "link.zip");
    const QString deleted =
        archive(buildZip({{"top/.\x7f./.\x7f./.\x7f./x.md", "x"}, {"top/ok.md", "ok"}}), "deleted.zip");
    const auto at = [this](const char *name) { return m_dir.filePath(QString::fromLatin1(name)); };
    steerAll({{"entries", "30000", at("many.zip")},
              {"entries", "30002", at("many2.zip")},
              {"entries", "3", at("three.zip")},
              {"zip64-decoy", at("many.zip"), at("decoy.zip")},
              {"zip64-decoy", encryptedPath, at("encrypted-decoy.zip")},
              {"zip64-field", at("three.zip"), at("field.zip")},
              {"cut-end", at("many2.zip"), at("many-cut.zip")},
              {"cut-end", encryptedFirstPath, at("encrypted-cut.zip")},
              {"cut-end", dotdot, at("dotdot-cut.zip")},
              {"cut-end", pipe, at("pipe-cut.zip")},
              {"cut-end", link, at("link-cut.zip")},
              {"cut-end", deleted, at("deleted-cut.zip")}});
    const QString many = at("many.zip");
    const QString three = at("three.zip");
    const QByteArray farTrailing(74'200, 'x'); // no end record within the tool's reach
    // The zip tool's own zip64 archive of a 16-byte skill.
    QTemporaryDir forced;
    ASSERT_TRUE(writeFile(forced.filePath("owner-repo-abc123/SKILL.md"), "sixteen bytes!!\n"));
    QProcess zip;
    zip.setWorkingDirectory(forced.path());
    zip.start(QStringLiteral("zip"), {"-q", "-r", "-fz", "forced.zip", "owner-repo-abc123"});
    ASSERT_TRUE(zip.waitForFinished(60'000) && zip.exitCode() == 0);
    // End records that count one record fewer and one more than the directory holds.
    QByteArray fewer = readFile(three);
    QByteArray more = fewer;
    for (const auto &[bytes, count] : {std::pair{&fewer, 2}, std::pair{&more, 4}}) {
        qToLittleEndian<quint16>(count, bytes->data() + bytes->size() - 22 + 8);
        qToLittleEndian<quint16>(count, bytes->data() + bytes->size() - 22 + 10);
    }

    const QString zip64 = QStringLiteral("The archive uses the zip64 format, which Mivolk does not unpack");
    const QString damaged = QStringLiteral("The archive is damaged, so it could not be unpacked");
    const QString encryptedSentence = QStringLiteral("The archive is encrypted, so it could not be unpacked");
    const QString crowded =
        QStringLiteral("The archive holds too many files (more than 20000), so it could not be unpacked");
    const char *const none = "";
    const char *const listed = "-Z";
    const struct {
        const char *label;
        QString path;
        int toolReads; // the entries the tool finds
        QString refusal;
        std::string runs; // the runs of the tool before the refusal: none, or its listing alone
    } cases[] = {
        // The end record's size and offset lead into the first record's comment, to a decoy record, while the zip64
        // records lead the tool to the whole directory.
        {"zip64 records past a decoy", at("decoy.zip"), 30'000, zip64, none},
        {"an encrypted entry past a decoy", at("encrypted-decoy.zip"), 2, zip64, none},
        {"zip -fz", forced.filePath("forced.zip"), 2, zip64, none},
        {"a zip64 field in a directory record", at("field.zip"), 3, zip64, none},
        {"end record over 64 KB from the end",
         archive(readFile(many) + bytesBeyondAComment(QFileInfo(many).size()), "trailing.zip"), 30'000, crowded, none},
        {"encrypted, end record over 64 KB from the end",
         archive(encrypted + bytesBeyondAComment(encrypted.size()), "encrypted-trailing.zip"), 2, encryptedSentence,
         none},
        {"end record beyond the tool's reach", archive(readFile(three) + farTrailing, "far.zip"), 0, damaged, none},
        {"not a zip at all", archive("not a zip at all", "text.zip"), 0, damaged, none},
        {"end record counts fewer", archive(fewer, "fewer.zip"), 3, damaged, none},
        {"end record counts more", archive(more, "more.zip"), 3, damaged, none},
        // The walk sees the directory's last record alone past an end record cut short; the tool sees them all.
        {"30,002 entries past an end record cut short", at("many-cut.zip"), 30'002, crowded, listed},
        {"an encrypted entry past an end record cut short", at("encrypted-cut.zip"), 2, encryptedSentence, listed},
        {"a ../ name past an end record cut short", at("dotdot-cut.zip"), 2,
         QStringLiteral("Unsafe archive entry: top/../../escaped"), listed},
        {"a pipe past an end record cut short", at("pipe-cut.zip"), 2, QStringLiteral("Unsafe archive entry: top/pipe"),
         listed},
        {"parts written as .. past an end record cut short", at("deleted-cut.zip"), 2,
         QStringLiteral("Unsafe archive entry: top/.\x7f./.\x7f./.\x7f./x.md"), listed},
    };
    ZipArchiveExtractor extractor;
    extractor.unzipPath = notingTool();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(entriesTheToolReads(c.path), c.toolReads);
        const auto result = extractor.extract(c.path, destination());
        EXPECT_EQ((result ? QStringLiteral("unpacked") : errorDescription(result.error())).toStdString(),
                  c.refusal.toStdString());
        EXPECT_EQ(runsOfTheTool(), c.runs);
        EXPECT_FALSE(QFileInfo::exists(destination()));
        QDir(destination()).removeRecursively();
    }

    // A link is judged where it lands, hidden or not: the tool makes links only once it has written every file, so
    // nothing is written through one, and what it wrote is removed.
    const auto linkOut = extractor.extract(at("link-cut.zip"), destination());
    ASSERT_FALSE(linkOut);
    EXPECT_EQ(linkOut.error(), (ZipArchiveError{Kind::unsafeEntry, 0, "top/link", 0, 0}));
    EXPECT_FALSE(QFileInfo::exists(destination()));
}

// The names judged are the ones the tool writes: a Unicode Path field's in place of the directory's, without the
// bytes the tool leaves out, and with "^" and a letter, which the listing shows for a control character as it shows
// those two characters, taken for a control character only where the tool's own name holds one, as the tool itself
// says. Names that only look like the listing's fields, or hold spaces, carets and letters of any script in any
// encoding, unpack as the tool alone unpacks them.
TEST_F(ZipArchiveExtractorTest, TheNamesJudgedAreTheOnesTheToolWrites)
{
    QTemporaryDir scratch;
    const QString unicode = steered({"unicode-path"}, "unicode.zip");
    QProcess unzip;
    unzip.start(QStringLiteral("/usr/bin/unzip"), {"-q", "-o", unicode, "-d", scratch.path()});
    ASSERT_TRUE(unzip.waitForFinished(60'000));
    ASSERT_TRUE(QFileInfo::exists(scratch.filePath("escaped.md"))) << "the tool wrote the field's name, less its ../";

    // "データ_分析.md" in CP932 and "奮_計劃.md" in GBK, flagged as neither: a character's second byte is "^", and "_"
    // follows it.
    const QByteArray cp932 = "top/\x83\x66\x81\x5b\x83\x5e_\x95\xaa\x90\xcd.md";
    const QByteArray gbk = "top/\x8a\x5e_\xd3\x8b\x84\x9d.md";
    const auto at = [this](const char *name) { return m_dir.filePath(QString::fromLatin1(name)); };
    steerAll(
        {{"raw", at("control-field.zip"), rawName("unicode", "top/a\x01z.md"), rawName("unix", "top/ok.md")},
         {"raw", at("control-beside-caret.zip"), rawName("unix", "top/a^Az.md"), rawName("unicode", "top/c\x01z.md")},
         {"raw", at("encodings.zip"), rawName("unix", cp932), rawName("fat", cp932), rawName("unix", gbk),
          rawName("fat", gbk), rawName("utf8", "top/x^2^N.md"), rawName("unix", "top/del\x7f^?.md"),
          rawName("unicode", "top/field ^_^.md")}});

    ZipArchiveExtractor extractor;
    extractor.unzipPath = notingTool();
    const struct {
        const char *label;
        QString path;
        QString refusal;
        std::string runs;
    } refused[] = {
        {"a Unicode Path field", unicode, QStringLiteral("Unsafe archive entry: ../escaped.md"), "-Z"},
        {"a control character in a Unicode Path field, listed as ^A", at("control-field.zip"),
         QStringLiteral("Unsafe archive entry: top/a^Az.md"), "-Z -qql"},
        {"a control character beside a name that holds ^A", at("control-beside-caret.zip"),
         QStringLiteral("Unsafe archive entry: top/c^Az.md"), "-Z -qql"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.label);
        const auto result = extractor.extract(c.path, destination());
        EXPECT_EQ((result ? QStringLiteral("unpacked") : errorDescription(result.error())).toStdString(),
                  c.refusal.toStdString());
        EXPECT_EQ(runsOfTheTool(), c.runs);
        EXPECT_FALSE(QFileInfo::exists(destination()));
    }

    const QStringList names = {QStringLiteral("top/a b- stor 19800000.000000 c.md"),
                               QStringLiteral("top/  two leading spaces.md"),
                               QStringLiteral("top/trailing space.md "),
                               QStringLiteral("top/caret^a and ^ alone.md"),
                               QStringLiteral("top/notes ^_^.md"),
                               QStringLiteral("top/x^2^N.md"),
                               QStringLiteral("top/a^Ab.md"),
                               QStringLiteral("top/^?^@^[^]^^.md"),
                               QStringLiteral("top/Überschrift, 名前.md"),
                               QStringLiteral("top/back\\slash.md")};
    QList<test::ZipEntry> entries;
    for (const QString &name : names) {
        entries.append({name, "x"});
    }
    const QString plain = archive(buildZip(entries), QStringLiteral("names.zip"));
    ASSERT_TRUE(extractor.extract(plain, destination()));
    for (const QString &name : names) {
        EXPECT_TRUE(QFileInfo(destination() + u'/' + name).isFile()) << name.toStdString();
    }
    EXPECT_EQ(runsOfTheTool(), "-Z -qql -p -q") << "the tool was asked about the carets";
    QDir(destination()).removeRecursively();

    // Names in other encodings, whose bytes the tool converts from a code page or keeps: the same files as the tool
    // alone writes, byte for byte.
    QTemporaryDir alone;
    unzip.start(QStringLiteral("/usr/bin/unzip"), {"-q", "-o", at("encodings.zip"), "-d", alone.path()});
    ASSERT_TRUE(unzip.waitForFinished(60'000) && unzip.exitCode() == 0);
    const auto encodings = extractor.extract(at("encodings.zip"), destination());
    ASSERT_TRUE(encodings) << errorDescription(encodings.error()).toStdString();
    EXPECT_EQ(filesIn(destination()), filesIn(alone.path()));
    EXPECT_EQ(filesIn(destination()).size(), 7);
    EXPECT_EQ(runsOfTheTool(), "-Z -qql -p -q");
    removeTree(destination());
    removeTree(alone.path());
}

// Whatever byte a name holds, and however the archive stores it, an entry is unpacked exactly when the tool writes it
// under the name it lists, and refused otherwise, before anything is written: a byte the tool leaves out when it
// writes (a control character, DEL, 0xFF, or a byte its code-page conversion turns into one) makes ".<byte>." the
// ".." it writes, and "^" and a letter is a control character only where the name the tool writes holds one.
TEST_F(ZipArchiveExtractorTest, NamesAreJudgedAsTheToolWritesThemOnGeneratedShapes)
{
    // Every byte but NUL and "/" between two dots, as a folder; "^" and every letter the listing puts after it for a
    // control character, and "?".
    QList<QByteArray> names;
    for (int byte = 1; byte < 256; ++byte) {
        if (byte != '/') {
            names.append("top/" + QByteArray::number(names.size()) + "/." + char(byte) + "./x.md");
        }
    }
    for (char letter = '@'; letter <= '_'; ++letter) {
        names.append("top/" + QByteArray::number(names.size()) + "/q^" + letter + "q.md");
    }
    names.append("top/" + QByteArray::number(names.size()) + "/q^?q.md");
    // Stored as the system that made it says (a name made on MS-DOS is converted from its code page), flagged as
    // UTF-8, and in a Unicode Path field over a plain name.
    const char *const stores[] = {"unix", "fat", "utf8", "unicode"};
    const auto at = [this](const char *store, const QString &what) {
        return m_dir.filePath(QString::fromLatin1(store) + u'-' + what + QStringLiteral(".zip"));
    };
    QList<QStringList> all;
    for (const char *store : stores) {
        all.append({"raw", at(store, "all")});
        for (const QByteArray &name : names) {
            all.last().append(rawName(store, name));
        }
    }
    steerAll(all);

    // The tool's answer: where it writes each entry, from one archive of them all, against its own listing. Those it
    // writes as it lists them go in one archive, which is unpacked whole; each other in one of its own, refused.
    QList<QStringList> split;
    std::map<QString, QByteArray> refusals; // each archive to refuse, with its name as the tool lists it
    for (const char *store : stores) {
        const QTemporaryDir alone;
        QProcess unzip;
        unzip.start(QStringLiteral("/usr/bin/unzip"), {"-qq", "-o", at(store, "all"), "-d", alone.path()});
        ASSERT_TRUE(unzip.waitForFinished(120'000));
        unzip.start(QStringLiteral("/usr/bin/unzip"), {"-Z1", at(store, "all")});
        ASSERT_TRUE(unzip.waitForFinished(120'000));
        const QList<QByteArray> listed = unzip.readAllStandardOutput().split('\n');
        ASSERT_GT(listed.size(), names.size());
        QStringList kept = {"raw", at(store, "kept")};
        for (qsizetype n = 0; n < names.size(); ++n) {
            if (const QByteArray written = QFile::encodeName(alone.path()) + '/' + listed[n];
                ::access(written.constData(), F_OK) == 0) {
                kept.append(rawName(store, names[n]));
            } else {
                const QString path = at(store, QString::number(n));
                split.append({"raw", path, rawName(store, names[n])});
                refusals[path] = listed[n];
            }
        }
        split.append(kept);
        removeTree(alone.path());
    }
    steerAll(split);

    for (const char *store : stores) {
        SCOPED_TRACE(store);
        const auto kept = ZipArchiveExtractor().extract(at(store, "kept"), destination());
        ASSERT_TRUE(kept) << errorDescription(kept.error()).toStdString();
        const QTemporaryDir alone;
        QProcess unzip;
        unzip.start(QStringLiteral("/usr/bin/unzip"), {"-qq", "-o", at(store, "kept"), "-d", alone.path()});
        ASSERT_TRUE(unzip.waitForFinished(120'000));
        EXPECT_EQ(filesIn(destination()), filesIn(alone.path()));
        removeTree(destination());
        removeTree(alone.path());
    }
    for (const auto &[path, listed] : refusals) {
        SCOPED_TRACE(path.toStdString() + ": " + listed.toHex(' ').toStdString());
        const auto result = ZipArchiveExtractor().extract(path, destination());
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, Kind::unsafeEntry);
        EXPECT_FALSE(QFileInfo::exists(destination()));
    }
    // The control characters, DEL and 0xFF (or the byte converted to it) in each way of storing.
    EXPECT_EQ(refusals.size(), 4 * 33);
}

// Whatever the layout around the directory, the extractor refuses, before anything is written, every archive whose
// entries as the tool lists them break a rule, and refuses no other for a rule on entries.
TEST_F(ZipArchiveExtractorTest, VerdictsAgreeWithTheToolsOwnListingOnGeneratedShapes)
{
    const QString six = m_dir.filePath(QStringLiteral("six.zip"));
    const QString unicode = m_dir.filePath(QStringLiteral("unicode.zip"));
    QList<QStringList> commands{{"entries", "6", six}, {"unicode-path", unicode}};
    const struct {
        const char *label;
        QString path;
    } payloads[] = {
        {"plain", archive(zipTree({{"SKILL.md", "# Skill\n", {}}, {"scripts/run.sh", "echo\n", {}}}), "plain.zip")},
        {"six entries", six},
        {"an encrypted entry", encryptedFirst()},
        {"a ../ name", archive(buildZip({{"top/../../escaped", "x"}, {"top/ok.md", "ok"}}), "dotdot.zip")},
        {"a Unicode Path field", unicode},
        {"a pipe", archive(buildZip({{"top/pipe", "", 0010644}, {"top/ok.md", "ok"}}), "pipe.zip")},
    };
    const struct {
        const char *label;
        QStringList steering; // steer_zip.py's command and arguments before the archive; none: as written
    } layouts[] = {
        {"as written", {}},
        {"with a comment", {"comment", "1000"}},
        {"with the longest comment", {"comment", "65535"}},
        {"after a program", {"prefix"}},
        {"with bytes after it", {"trailing", "3000"}},
        {"end record cut short", {"cut-end"}},
        {"zip64 records past a decoy", {"zip64-decoy"}},
    };
    // Every shape written in one run of the script.
    const auto shape = [&](size_t payload, size_t layout) {
        return layouts[layout].steering.isEmpty()
                   ? payloads[payload].path
                   : m_dir.filePath(QStringLiteral("shape-%1-%2.zip").arg(payload).arg(layout));
    };
    for (size_t p = 0; p < std::size(payloads); ++p) {
        for (size_t l = 0; l < std::size(layouts); ++l) {
            if (!layouts[l].steering.isEmpty()) {
                commands.append(layouts[l].steering + QStringList{payloads[p].path, shape(p, l)});
            }
        }
    }
    steerAll(commands);
    ZipArchiveExtractor extractor;
    extractor.unzipPath = notingTool();
    extractor.maxEntries = 5;
    int refusedCases = 0;
    int unpackedCases = 0;
    for (size_t p = 0; p < std::size(payloads); ++p) {
        for (size_t l = 0; l < std::size(layouts); ++l) {
            SCOPED_TRACE(std::string(payloads[p].label) + ", " + layouts[l].label);
            const QString path = shape(p, l);
            const bool refuse = theToolListsAnEntryToRefuse(path, extractor.maxEntries);
            const auto result = extractor.extract(path, destination());
            if (refuse) {
                ++refusedCases;
                EXPECT_FALSE(result);
                const std::string runs = runsOfTheTool();
                EXPECT_EQ(runs.find("-q"), std::string::npos) << "a run that unpacks started: " << runs;
            } else {
                unpackedCases += result ? 1 : 0;
                const std::optional<Kind> kind = result ? std::nullopt : std::optional(result.error().kind);
                EXPECT_NE(kind, Kind::tooLarge);
                EXPECT_NE(kind, Kind::tooManyEntries);
                EXPECT_NE(kind, Kind::encrypted);
                EXPECT_NE(kind, Kind::unsafeEntry);
                runsOfTheTool();
            }
            EXPECT_FALSE(QFileInfo::exists(destination()) && !result);
            QDir(destination()).removeRecursively();
        }
    }
    EXPECT_GT(refusedCases, 0);
    EXPECT_GT(unpackedCases, 0);
}

TEST_F(ZipArchiveExtractorTest, ArchivesTheToolReadsAsUsualStillUnpack)
{
    const QByteArray skill = zipTree({{"SKILL.md", "# Skill\n", {}}});
    // A self-extracting archive: a program before the zip data, whose offsets the zip tool adjusts.
    const QString program = archive("#!/bin/sh\nexit 0\n" + skill, "program.zip");
    QProcess adjust;
    adjust.start(QStringLiteral("zip"), {"-q", "-A", program});
    ASSERT_TRUE(adjust.waitForFinished(60'000) && adjust.exitCode() == 0);
    // Names made on MS-DOS with "\\" between folders, which the tool writes with "/" and warns of.
    const QString backslashes = m_dir.filePath(QStringLiteral("backslashes.zip"));
    steerAll({{"raw", backslashes, rawName("fat", "top\\sub\\SKILL.md"), rawName("fat", "top\\README.md")}});
    const struct {
        const char *label;
        QString path;
        QString file; // one of the files it unpacks
    } cases[] = {
        {"made by zip", archive(skill, "zip.zip"), "owner-repo-abc123/SKILL.md"},
        {"made by Python's zipfile", steered({"entries", "300"}, "zipfile.zip"), "owner-repo-abc123/f299.md"},
        {"after a program", program, "owner-repo-abc123/SKILL.md"},
        // The end record as far from the end as a comment can put it.
        {"with the longest comment", steered({"commented", "65535"}, "comment.zip"), "owner-repo-abc123/SKILL.md"},
        {"made on MS-DOS with \\ between folders", backslashes, "top/sub/SKILL.md"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        QDir(destination()).removeRecursively();
        const auto result = ZipArchiveExtractor().extract(c.path, destination());
        ASSERT_TRUE(result) << errorDescription(result.error()).toStdString();
        EXPECT_TRUE(QFileInfo(destination() + u'/' + c.file).isFile());
    }
}

// unzip and zipinfo read options from the environment (UNZIP or UNZIPOPT, ZIPINFO or ZIPINFOOPT), which a person may
// have set for their own use. None steers the extractor's runs: a name the checks refuse is refused whatever is set
// (in a Unicode Path field, one that leaves the folder by parts the tool writes as "..", or a control character
// inside a folder, both shown to the question about control characters only while "*" matches "/"), and an ordinary
// archive unpacks to the very entries the tool writes with nothing set.
TEST_F(ZipArchiveExtractorTest, OptionsFromTheEnvironmentSteerNoRun)
{
    const auto at = [this](const char *name) { return m_dir.filePath(QString::fromLatin1(name)); };
    steerAll({{"raw", at("climbing.zip"), rawName("unicode", "top/.\x1f./.\x1f./.\x1f./canary/ESCAPED.md"),
               rawName("unix", "top/ok.md")},
              {"raw", at("control.zip"), rawName("unix", "top/ok.md"), rawName("unicode", "top/sub/a\x01z.md")}});
    const QString ordinary = archive(buildZip({{"top/sub/deep.md", "deep\n"},
                                               {"top/notes.txt", "one\r\ntwo\r\n"},
                                               {"top/RUN.SH", "#!/bin/sh\n", 0104755},
                                               {"top/link", "sub/deep.md", 0120777}}),
                                     QStringLiteral("ordinary.zip"));
    const QTemporaryDir alone;
    QProcess unzip;
    unzip.start(QStringLiteral("/usr/bin/unzip"), {"-qq", ordinary, "-d", alone.path()});
    ASSERT_TRUE(unzip.waitForFinished(60'000) && unzip.exitCode() == 0);
    const QByteArray written = treeShape(alone.path());
    const auto escaped = [this] {
        const QList<QByteArray> files = filesIn(m_dir.path());
        return std::ranges::any_of(files, [](const QByteArray &file) { return file.endsWith("ESCAPED.md"); });
    };

    const struct {
        const char *variable;
        const char *options;
    } settings[] = {
        {"UNZIP", "-W -:"}, {"UNZIPOPT", "-W -:"}, {"UNZIP", "-W"},      {"UNZIP", "-:"},     {"UNZIP", "-^"},
        {"UNZIP", "-j"},    {"UNZIP", "-aa"},      {"UNZIP", "-LL"},     {"UNZIP", "-K"},     {"UNZIP", "-n"},
        {"UNZIP", "-qq"},   {"UNZIP", "-l"},       {"UNZIP", "-c"},      {"UNZIP", "-t"},     {"ZIPINFO", "-1"},
        {"ZIPINFO", "-v"},  {"ZIPINFOOPT", "-2"},  {"ZIPINFO", "-h -t"}, {"ZIPINFO", "-x *"}, {"UNZIP", "-x *"},
    };
    for (const auto &setting : settings) {
        SCOPED_TRACE(std::string(setting.variable) + "=" + setting.options);
        qputenv(setting.variable, setting.options);
        for (const QString &refused : {at("climbing.zip"), at("control.zip")}) {
            const auto result = ZipArchiveExtractor().extract(refused, destination());
            const QString name = refused.endsWith("climbing.zip")
                                     ? QStringLiteral("top/.^_./.^_./.^_./canary/ESCAPED.md")
                                     : QStringLiteral("top/sub/a^Az.md");
            EXPECT_EQ((result ? QStringLiteral("unpacked") : errorDescription(result.error())).toStdString(),
                      QString("Unsafe archive entry: " + name).toStdString());
            EXPECT_FALSE(escaped()) << "a file was written outside the folder";
            QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), m_dir.filePath(QStringLiteral("deep"))});
        }
        const auto unpacked = ZipArchiveExtractor().extract(ordinary, destination());
        EXPECT_TRUE(unpacked) << errorDescription(unpacked.error()).toStdString();
        EXPECT_EQ(treeShape(destination()).toStdString(), written.toStdString());
        removeTree(destination());
        qunsetenv(setting.variable);
    }
}

// A quit asks the extraction to stop: the tool is ended where it is, whichever run it is in, with what it started
// itself, and nothing is kept.
TEST_F(ZipArchiveExtractorTest, AStopEndsTheToolAtOnceAndLeavesNothing)
{
    using Run = test::HangingTool::Run;
    const QString zip = archive(zipTree({{"SKILL.md", "# Skill\n", {}}}));
    for (const auto &[label, run] : {std::pair{"listing", Run::listing}, std::pair{"counting", Run::counting},
                                     std::pair{"extracting", Run::extracting}}) {
        SCOPED_TRACE(label);
        QTemporaryDir toolFolder;
        const test::HangingTool tool(toolFolder.path(), run);
        std::stop_source quit;
        ZipArchiveExtractor extractor;
        extractor.unzipPath = tool.path();
        extractor.stop = quit.get_token();
        const auto result = tool.stopOnceStarted(quit, [&] { return extractor.extract(zip, destination()); });
        ASSERT_TRUE(result) << "the tool did not start, or the extraction waited for it";
        EXPECT_EQ(*result, std::unexpected(ZipArchiveError{Kind::stopped, 0, {}, 0, 0}));
        EXPECT_FALSE(test::HangingTool::isRunning(tool.startedPid()));
        EXPECT_TRUE(test::HangingTool::waitUntilEnded(tool.childPid(), 10'000)) << "what the tool started runs on";
        EXPECT_FALSE(QFileInfo::exists(destination()));
    }

    std::stop_source quit;
    quit.request_stop();
    ZipArchiveExtractor stopped;
    stopped.unzipPath = notingTool();
    stopped.stop = quit.get_token();
    EXPECT_EQ(stopped.extract(zip, destination()), std::unexpected(ZipArchiveError{Kind::stopped, 0, {}, 0, 0}));
    EXPECT_FALSE(QFileInfo::exists(toolRuns())) << "a tool started after the stop";
    EXPECT_EQ(errorDescription(ZipArchiveError{Kind::stopped, 0, {}, 0, 0}), "Unpacking was stopped");
}

// Waiting for the tool holds no place on the pool: on a one-core machine's pool, other work still runs meanwhile.
TEST_F(ZipArchiveExtractorTest, WhileTheToolRunsThePoolServesOtherWork)
{
    const test::SmallGlobalPool oneCore(1);
    const QString zip = archive(zipTree({{"SKILL.md", "# Skill\n", {}}}));
    const QTemporaryDir toolFolder;
    const test::HangingTool tool(toolFolder.path(), test::HangingTool::Run::extracting);
    std::stop_source quit;
    ZipArchiveExtractor extractor;
    extractor.unzipPath = tool.path();
    extractor.stop = quit.get_token();
    QFuture<std::expected<void, ZipArchiveError>> running =
        QtConcurrent::run([&] { return extractor.extract(zip, destination()); });
    EXPECT_NE(tool.waitForStart(), 0);
    EXPECT_TRUE(test::SmallGlobalPool::servesOtherWork());
    quit.request_stop();
    running.waitForFinished();
    EXPECT_EQ(running.result(), std::unexpected(ZipArchiveError{Kind::stopped, 0, {}, 0, 0}));
}

// The tool ends with the process that started it, however that ends, and what the cut unpacking left is removed by
// the next start's sweep.
TEST_F(ZipArchiveExtractorTest, TheToolEndsWithTheProcessThatStartedItHoweverItEnds)
{
    const QString zip = archive(zipTree({{"SKILL.md", "# Skill\n", {}}}));
    const struct {
        const char *label;
        int signal;
    } cases[] = {{"killed", SIGKILL}, {"its terminal closed", SIGHUP}, {"crashed", SIGABRT}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir toolFolder;
        QTemporaryDir root;
        const test::HangingTool tool(toolFolder.path(), test::HangingTool::Run::extracting);
        QProcess child;
        child.start(QStringLiteral(MIVOLK_WRITE_CHILD), {"fetch-extract", zip, root.path(), tool.path()});
        const qint64 pid = tool.waitForStart();
        ASSERT_GT(pid, 0) << "the tool did not start";
        ::kill(pid_t(child.processId()), c.signal);
        ASSERT_TRUE(child.waitForFinished(30'000));
        EXPECT_TRUE(test::HangingTool::waitUntilEnded(pid, 10'000)) << "the tool outlived the process that started it";

        const QStringList left = QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        ASSERT_EQ(left.size(), 1);
        EXPECT_EQ(sweepLeftoverFetchFolders(root.path(), QDateTime::currentDateTimeUtc().addSecs(2)),
                  QStringList{root.filePath(left.first())});
        EXPECT_TRUE(QDir(root.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

} // namespace
} // namespace mivolk
