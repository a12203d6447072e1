#include "hanging_tool.h"
#include "install/fetch_work_folder.h"
#include "install/zip_archive_extractor.h"
#include "support/https_fixture.h"
#include "support/temp_home.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QtEndian>

#include <gtest/gtest.h>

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

    // An archive written by steer_zip.py (Python's zipfile, then the named steering), in the test's folder.
    QString steered(const QStringList &arguments, const QString &name)
    {
        const QString path = m_dir.filePath(name);
        QProcess python;
        python.setProcessChannelMode(QProcess::MergedChannels);
        python.start(QStringLiteral("python3"),
                     QStringList{QStringLiteral(MIVOLK_STEER_ZIP)} + arguments + QStringList{path});
        EXPECT_TRUE(python.waitForFinished(120'000) && python.exitCode() == 0) << python.readAll().constData();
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
};

// Bytes to put after an archive of `size` bytes so that its end record stands further from the end than a comment
// can put it (65,557 bytes), where the tool still finds it: the tool reads the last 66,000 bytes in whole 8 KB blocks
// counted from the start of the file, so these make it read 74,191.
QByteArray bytesBeyondAComment(qint64 size)
{
    constexpr qint64 least = 65'600;
    return QByteArray(least + ((8191 + 66'000 - size - least) % 8192 + 8192) % 8192, 'x');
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

TEST_F(ZipArchiveExtractorTest, ToolFailuresKeepTheirTexts)
{
    // A directory that holds together over an entry the tool cannot find.
    QByteArray lostEntry = buildZip({{"a.md", "a"}});
    lostEntry.replace(0, 4, "XXXX");
    const auto notRead = ZipArchiveExtractor().extract(archive(lostEntry), destination());
    ASSERT_FALSE(notRead);
    EXPECT_EQ(notRead.error().kind, Kind::processFailed);
    EXPECT_NE(notRead.error().status, 0);

    ZipArchiveExtractor missing;
    missing.unzipPath = m_dir.filePath(QStringLiteral("no-such-unzip"));
    const auto notStarted = missing.extract(archive(zipTree({{"a.md", "a", {}}})), destination());
    ASSERT_FALSE(notStarted);
    EXPECT_EQ(notStarted.error().kind, Kind::extractionFailed);
    EXPECT_TRUE(errorDescription(notStarted.error()).startsWith("Extraction failed: "));

    ZipArchiveError status1;
    status1.status = 1;
    EXPECT_EQ(errorDescription(status1), "Unzip process failed with code 1.");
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
    EXPECT_EQ(few.extract(archive(buildZip({{"a", "1"}, {"b", "2"}})), destination()).error().kind, Kind::tooLarge);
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
    EXPECT_EQ(result.error(), (ZipArchiveError{Kind::tooLarge, 0, {}, 20'001, 20'000}));
    EXPECT_FALSE(QFileInfo::exists(destination()));
}

TEST_F(ZipArchiveExtractorTest, EncryptedArchivesAreRefusedWithoutWaitingForAPassword)
{
    const QByteArray encrypted =
        zipTree({{"SKILL.md", "# Skill\n", {}}}, QStringLiteral("owner-repo-abc123"), "secret");
    const QString plain = archive(zipTree({{"SKILL.md", "# Skill\n", {}}}), QStringLiteral("plain.zip"));
    // The real tool handed the encrypted archive in place of the plain one the extractor looked at: no check of the
    // directory sees the password question coming, only the lack of a terminal ends it.
    const QString swapping = m_dir.filePath(QStringLiteral("unzip"));
    ASSERT_TRUE(writeFile(swapping, "#!/bin/sh\nfor a; do shift; [ \"$a\" = '" + plain.toUtf8() + "' ] && a='" +
                                        archive(encrypted).toUtf8() +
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
    ASSERT_TRUE(writeFile(wrapper, "#!/bin/sh\n[ \"$1\" = -p ] && exec /usr/bin/unzip \"$@\"\n/usr/bin/unzip \"$@\"\n"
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

TEST_F(ZipArchiveExtractorTest, ArchivesThatSteerTheWalkAreRefusedBeforeTheToolRuns)
{
    const QString many = steered({"entries", "30000"}, "many.zip");
    const QString three = steered({"entries", "3"}, "three.zip");
    const QByteArray encrypted =
        zipTree({{"SKILL.md", "# Skill\n", {}}}, QStringLiteral("owner-repo-abc123"), "secret");
    const QString encryptedPath = archive(encrypted, "encrypted.zip");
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
    const struct {
        const char *label;
        QString path;
        int toolReads; // the entries the tool finds
        QString refusal;
    } cases[] = {
        // The end record's size and offset lead into the first record's comment, to a decoy record, while the zip64
        // records lead the tool to the whole directory.
        {"zip64 records past a decoy", steered({"zip64-decoy", many}, "decoy.zip"), 30'000, zip64},
        {"an encrypted entry past a decoy", steered({"zip64-decoy", encryptedPath}, "encrypted-decoy.zip"), 2, zip64},
        {"zip -fz", forced.filePath("forced.zip"), 2, zip64},
        {"a zip64 field in a directory record", steered({"zip64-field", three}, "field.zip"), 3, zip64},
        {"end record over 64 KB from the end",
         archive(readFile(many) + bytesBeyondAComment(QFileInfo(many).size()), "trailing.zip"), 30'000,
         QStringLiteral("Archive too large: 20001 unpacked exceeds the limit of 20000")},
        {"encrypted, end record over 64 KB from the end",
         archive(encrypted + bytesBeyondAComment(encrypted.size()), "encrypted-trailing.zip"), 2,
         QStringLiteral("The archive is encrypted, so it could not be unpacked")},
        {"end record beyond the tool's reach", archive(readFile(three) + farTrailing, "far.zip"), 0, damaged},
        {"not a zip at all", archive("not a zip at all", "text.zip"), 0, damaged},
        {"end record counts fewer", archive(fewer, "fewer.zip"), 3, damaged},
        {"end record counts more", archive(more, "more.zip"), 3, damaged},
    };
    ZipArchiveExtractor extractor;
    extractor.unzipPath = notingTool();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(entriesTheToolReads(c.path), c.toolReads);
        const auto result = extractor.extract(c.path, destination());
        EXPECT_EQ((result ? QStringLiteral("unpacked") : errorDescription(result.error())).toStdString(),
                  c.refusal.toStdString());
        EXPECT_FALSE(QFile::remove(toolRuns())) << "the tool ran";
        EXPECT_FALSE(QFileInfo::exists(destination()));
        QDir(destination()).removeRecursively();
    }
}

TEST_F(ZipArchiveExtractorTest, ArchivesTheToolReadsAsUsualStillUnpack)
{
    const QByteArray skill = zipTree({{"SKILL.md", "# Skill\n", {}}});
    // A self-extracting archive: a program before the zip data, whose offsets the zip tool adjusts.
    const QString program = archive("#!/bin/sh\nexit 0\n" + skill, "program.zip");
    QProcess adjust;
    adjust.start(QStringLiteral("zip"), {"-q", "-A", program});
    ASSERT_TRUE(adjust.waitForFinished(60'000) && adjust.exitCode() == 0);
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
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        QDir(destination()).removeRecursively();
        const auto result = ZipArchiveExtractor().extract(c.path, destination());
        ASSERT_TRUE(result) << errorDescription(result.error()).toStdString();
        EXPECT_TRUE(QFileInfo(destination() + u'/' + c.file).isFile());
    }
}

// A quit asks the extraction to stop: the tool is ended where it is, whichever run it is in, and nothing is kept.
TEST_F(ZipArchiveExtractorTest, AStopEndsTheToolAtOnceAndLeavesNothing)
{
    using Run = test::HangingTool::Run;
    const QString zip = archive(zipTree({{"SKILL.md", "# Skill\n", {}}}));
    for (const auto &[label, run] : {std::pair{"counting", Run::counting}, std::pair{"extracting", Run::extracting}}) {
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
