#include "install/zip_archive_extractor.h"

#include "base/child_process.h"
#include "base/file_errors.h"
#include "base/pool_wait.h"
#include "install/fetch_work_folder.h"
#include "projects/project_paths.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QtEndian>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mivolk {

namespace {

using Kind = ZipArchiveError::Kind;

// The zip tool's exit status for "the disk is (or was) full during extraction", which it gives for any file it could
// not make.
constexpr int kUnzipDiskFull = 50;
// Its status for a run that went through with warnings only (an archive after a program, an empty one).
constexpr int kUnzipWarnings = 1;
// Its statuses for an archive whose format or data is broken: an error, a severe one, an early end, and Debian's for
// entries whose data overlap (as in a zip bomb).
constexpr int kUnzipBrokenStatuses[] = {2, 3, 51, 12};
// Its status for a run given names of entries to take, when no entry matched them.
constexpr int kUnzipNoneMatched = 11;
constexpr quint32 kEndOfDirectory = 0x06054b50;
constexpr quint32 kZip64Locator = 0x07064b50;
constexpr quint32 kDirectoryEntry = 0x02014b50;
constexpr qint64 kDirectoryEntrySize = 46;
constexpr quint16 kEncryptedFlag = 0x0001;
constexpr quint16 kZip64ExtraField = 0x0001;
constexpr qint64 kEndRecordSize = 22;
constexpr qint64 kZip64LocatorSize = 20;
// How far back from the end the tool looks for the end record: over the last 66,000 bytes, read in whole 8 KB blocks
// counted from the start of the file, so up to 74,191 bytes back (found by trying Debian's unzip 6.0).
constexpr qint64 kEndRecordReach = 66'000 + 8'192;
// How often a wait on the tool looks whether a stop was requested.
constexpr int kStopCheckMs = 50;

ZipArchiveError failure(Kind kind)
{
    ZipArchiveError error;
    error.kind = kind;
    return error;
}

ZipArchiveError unsafe(const QString &name)
{
    ZipArchiveError error = failure(Kind::unsafeEntry);
    error.message = name;
    return error;
}

ZipArchiveError tooLarge(qint64 size, qint64 limit)
{
    ZipArchiveError error = failure(Kind::tooLarge);
    error.size = size;
    error.limit = limit;
    return error;
}

ZipArchiveError tooMany(qint64 count, qint64 limit)
{
    ZipArchiveError error = failure(Kind::tooManyEntries);
    error.size = count;
    error.limit = limit;
    return error;
}

// A run of the tool that ended with a status other than 0: a broken archive is said to be one.
ZipArchiveError processFailed(int status)
{
    if (std::ranges::find(kUnzipBrokenStatuses, status) != std::end(kUnzipBrokenStatuses)) {
        return failure(Kind::damaged);
    }
    ZipArchiveError error = failure(Kind::processFailed);
    error.status = status;
    return error;
}

// Whether there is no tool to start where it is looked for: at its path, or in PATH for a bare name.
bool toolIsMissing(const QString &path)
{
    return QFileInfo(path).isAbsolute() ? !QFileInfo::exists(path) : QStandardPaths::findExecutable(path).isEmpty();
}

// Starts the tool with no shell, standard input from /dev/null, its messages discarded unless `errors` keeps them
// and, in a session of its own, no controlling terminal: the tool asks /dev/tty, not its standard input, for an
// encrypted entry's password, and with no terminal to open it skips the entry with an error instead of waiting for an
// answer. It takes no options from the environment, where the person's own would change what it lists and writes
// (one that stops "*" matching "/" would hide a name from the question about control characters). `childSetup` runs
// in the child as well; what else the run needs (its standard output) is set on `unzip` before. Nothing starts once a
// stop is requested.
std::expected<void, ZipArchiveError> startTool(QProcess &unzip, const ZipArchiveExtractor &extractor,
                                               const QStringList &arguments,
                                               const std::function<void()> &childSetup = {},
                                               ChildProcess::Errors errors = ChildProcess::Errors::discarded)
{
    if (extractor.stop.stop_requested()) {
        return std::unexpected(failure(Kind::stopped));
    }
    unzip.setProgram(extractor.unzipPath);
    unzip.setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *options : {"UNZIP", "UNZIPOPT", "ZIPINFO", "ZIPINFOOPT"}) {
        environment.remove(QString::fromLatin1(options));
    }
    unzip.setProcessEnvironment(environment);
    if (ChildProcess::start(unzip, extractor.stop, childSetup, errors)) {
        return {};
    }
    if (extractor.stop.stop_requested()) {
        return std::unexpected(failure(Kind::stopped));
    }
    if (toolIsMissing(extractor.unzipPath)) {
        return std::unexpected(failure(Kind::toolMissing));
    }
    ZipArchiveError error = failure(Kind::extractionFailed);
    error.message = unzip.errorString();
    return std::unexpected(error);
}

// The tool's exit code, -1 when it did not end by itself.
int exitStatus(const QProcess &unzip)
{
    return unzip.exitStatus() == QProcess::NormalExit ? unzip.exitCode() : -1;
}

// What the tool says on its standard error in a run that reads entries' data, read as it comes: the first message
// that tells what went wrong decides how a failure is told, where the status alone cannot (the tool ends with the
// status of a full disk whenever it cannot make a file, and with that of a damaged archive when an entry cannot be
// written where another stands). The tool names a place as the destination, "/", and the entry's name.
class ToolMessages {
public:
    explicit ToolMessages(const QString &destination = {})
        : m_prefix(destination.isEmpty() ? QByteArray() : QFile::encodeName(destination) + '/')
    {
    }

    // What the tool wrote since the last call.
    void take(const QByteArray &bytes)
    {
        m_partial += bytes;
        qsizetype end = 0;
        for (qsizetype next = m_partial.indexOf('\n'); next >= 0; next = m_partial.indexOf('\n', end)) {
            line(m_partial.sliced(end, next - end));
            end = next + 1;
        }
        m_partial.remove(0, end);
        // A line is at most a message and a name; what runs on past that is no message to read.
        if (m_partial.size() > kLongestLine) {
            m_partial.clear();
        }
    }

    // Once the tool ended: what its messages tell of the failure, if they tell it.
    std::optional<ZipArchiveError> finding()
    {
        if (!m_partial.isEmpty()) {
            line(std::exchange(m_partial, QByteArray()));
        }
        // A place where a folder was wanted and another entry stood: once the tool ended, it has made its links, so
        // the disk tells whether that entry is one.
        struct stat status {};
        if (m_found && m_found->kind == Kind::sharedPlace && !m_conflict.isEmpty() &&
            ::lstat(m_conflict.constData(), &status) == 0 && S_ISLNK(status.st_mode)) {
            m_found->kind = Kind::writtenThroughLink;
        }
        return m_found;
    }

    // Whether the tool said nothing but that names use "\\" between folders, which it writes as "/" (and names are
    // judged so): every entry was then written.
    bool onlySeparatorWarnings() const { return m_separatorWarnings && !m_otherMessages; }

private:
    static constexpr qsizetype kLongestLine = 1 << 17;

    void line(const QByteArray &text)
    {
        const QByteArray trimmed = text.trimmed();
        if (trimmed.isEmpty()) {
            return;
        }
        if (text.endsWith(" appears to use backslashes as path separators")) {
            m_separatorWarnings = true;
            return;
        }
        m_otherMessages = true;
        if (m_found) {
            return;
        }
        if (m_reasonFor) {
            // The line after one that names a place the tool could not make: the system's reason, in the tool's
            // words, which are the C locale's.
            const int error = errorNamed(trimmed);
            if (error == EISDIR && m_replacing) {
                m_found = named(Kind::sharedPlace, *m_reasonFor);
            } else {
                m_found = named(Kind::extractionFailed, *m_reasonFor);
                m_found->message = QStringLiteral("Could not create ") + m_found->message + QStringLiteral(": ") +
                                   (error ? systemErrorText(error) : QString::fromLocal8Bit(trimmed));
            }
            return;
        }
        for (const QByteArray &opening :
             {QByteArrayLiteral("error:  cannot create "), QByteArrayLiteral("checkdir error:  cannot create "),
              QByteArrayLiteral("error:  cannot delete old ")}) {
            if (text.startsWith(opening)) {
                m_reasonFor = text.sliced(opening.size());
                m_replacing = opening.contains("delete");
                return;
            }
        }
        static const QByteArray checkdir = "checkdir error:  ";
        static const QByteArray notFolder = " exists but is not directory";
        static const QByteArray tooLong = "checkdir error:  path too long: ";
        if (text.startsWith(checkdir) && text.endsWith(notFolder)) {
            m_conflict = text.sliced(checkdir.size(), text.size() - checkdir.size() - notFolder.size());
            m_found = named(Kind::sharedPlace, m_conflict);
        } else if (text.startsWith(tooLong)) {
            m_found = named(Kind::extractionFailed, text.sliced(tooLong.size()));
            m_found->message = QStringLiteral("Could not create ") + m_found->message + QStringLiteral(": ") +
                               systemErrorText(ENAMETOOLONG);
        } else if (text.contains(":  write error (disk full?).")) {
            m_found = failure(Kind::extractionFailed);
            m_found->message = systemErrorText(ENOSPC);
        } else if (text.contains("invalid zip file with overlapped components") ||
                   text.contains(" at beginning or within zipfile") ||
                   text.contains(":  mismatching \"local\" filename")) {
            m_found = failure(Kind::damaged);
        }
    }

    // A failure that names the entry at place, a path as the tool writes it in a message.
    ZipArchiveError named(Kind kind, const QByteArray &place) const
    {
        ZipArchiveError error = failure(kind);
        error.message =
            readableName(!m_prefix.isEmpty() && place.startsWith(m_prefix) ? place.sliced(m_prefix.size()) : place);
        return error;
    }

    // The errno whose text in the C locale is text; 0 for none.
    static int errorNamed(const QByteArray &text)
    {
        for (int error = 1; error < 256; ++error) {
            if (const char *description = ::strerrordesc_np(error); description && text == description) {
                return error;
            }
        }
        return 0;
    }

    QByteArray m_prefix;
    QByteArray m_partial;
    std::optional<QByteArray> m_reasonFor; // a place the tool could not make, whose reason is on the next line
    bool m_replacing = false;              // it could not take away what stood at that place
    QByteArray m_conflict;                 // a place the tool wanted a folder at, where something else stood
    std::optional<ZipArchiveError> m_found;
    bool m_separatorWarnings = false;
    bool m_otherMessages = false;
};

// How a run that read entries' data and ended by itself with a status other than 0 is told: as the tool's messages
// tell it, else by the status (a full disk's only where nothing says otherwise).
ZipArchiveError runFailure(int status, ToolMessages &messages)
{
    if (std::optional<ZipArchiveError> found = status > 0 ? messages.finding() : std::nullopt) {
        return *found;
    }
    if (status == kUnzipDiskFull) {
        ZipArchiveError error = failure(Kind::extractionFailed);
        error.message = systemErrorText(ENOSPC);
        return error;
    }
    return processFailed(status);
}

template <typename T>
T readLE(const QByteArray &bytes, qsizetype offset)
{
    return qFromLittleEndian<T>(bytes.constData() + offset);
}

// Where a name was read: in the archive's directory, or in the tool's listing, where it is as the tool writes it once
// converted (a name made on MS-DOS from its code page, where 0xFF becomes 0xA0 and 0x98 becomes 0xFF).
enum class NameSource { directory, listing };

// Whether a name is written outside the destination or holds a control character. It is judged as the tool writes
// it: the tool leaves DEL and 0xFF out of a name it writes (0xFF kept only under a Latin locale, where leaving it out
// here too only refuses more), so ".<DEL>." is written "..". A name from the directory may yet be converted, so there
// only DEL, which no conversion touches, is left out.
bool isUnsafeName(QByteArray name, NameSource source)
{
    name.removeIf([source](char c) { return c == 0x7f || (source == NameSource::listing && uchar(c) == 0xff); });
    name.replace('\\', '/');
    const QString text = QString::fromUtf8(name);
    if (name.startsWith('/') || (text.size() >= 2 && text.at(1) == QLatin1Char(':'))) {
        return true;
    }
    return name.split('/').contains("..") ||
           std::any_of(name.cbegin(), name.cend(), [](char c) { return uchar(c) < 0x20; });
}

bool hasSignatureAt(QFile &file, qint64 at, quint32 signature)
{
    const QByteArray bytes = at >= 0 && file.seek(at) ? file.read(4) : QByteArray();
    return bytes.size() == 4 && readLE<quint32>(bytes, 0) == signature;
}

// Whether a record's extra fields hold a zip64 field, which the tool reads in place of the record's own sizes.
bool hasZip64Field(const QByteArray &extra)
{
    for (qsizetype at = 0; at + 4 <= extra.size(); at += 4 + readLE<quint16>(extra, at + 2)) {
        if (readLE<quint16>(extra, at) == kZip64ExtraField) {
            return true;
        }
    }
    return false;
}

// Reads the archive's central directory as the tool finds it. Its end record is the last signature with room for a
// whole record after it, within the tool's reach from the end; none there and the tool finds none either, so the
// archive is refused as damaged. A zip64 locator just before it makes the tool take the directory from the zip64
// records instead, so any zip64 record or marker, there or in a directory record, refuses the archive. The first
// record is where the directory's stated size ends at the end record, else at its stated offset, and from there every
// record whose signature follows is walked, whatever count or size the end record states; the walked count must be
// the end record's (which holds it modulo 65,536, as the tool compares them). So every entry the tool will unpack is
// seen and counted here.
std::expected<void, ZipArchiveError> checkDirectory(const QString &archivePath, const ZipArchiveExtractor &limits)
{
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return {}; // the tool cannot read it either, and says so
    }
    const qint64 tailSize = std::min(file.size(), kEndRecordReach);
    file.seek(file.size() - tailSize);
    const QByteArray tail = file.read(tailSize);
    qsizetype end = -1;
    for (qsizetype i = tail.size() - kEndRecordSize; i >= 0; --i) {
        if (readLE<quint32>(tail, i) == kEndOfDirectory) {
            end = i;
            break;
        }
    }
    if (end < 0) {
        return std::unexpected(failure(Kind::damaged));
    }
    const qint64 endAt = file.size() - tailSize + end;
    const quint16 disk = readLE<quint16>(tail, end + 4);
    const quint16 directoryDisk = readLE<quint16>(tail, end + 6);
    const quint16 diskEntries = readLE<quint16>(tail, end + 8);
    const quint16 entries = readLE<quint16>(tail, end + 10);
    const quint32 directorySize = readLE<quint32>(tail, end + 12);
    const quint32 directoryOffset = readLE<quint32>(tail, end + 16);
    if (hasSignatureAt(file, endAt - kZip64LocatorSize, kZip64Locator) || disk == 0xffff || directoryDisk == 0xffff ||
        diskEntries == 0xffff || entries == 0xffff || directorySize == 0xffffffff || directoryOffset == 0xffffffff) {
        return std::unexpected(failure(Kind::zip64));
    }
    const qint64 start = endAt - qint64(directorySize);
    if (!file.seek(hasSignatureAt(file, start, kDirectoryEntry) ? start : qint64(directoryOffset))) {
        return std::unexpected(failure(Kind::damaged));
    }
    qint64 records = 0;
    qint64 declared = 0;
    for (QByteArray record = file.read(kDirectoryEntrySize);
         record.size() == kDirectoryEntrySize && readLE<quint32>(record, 0) == kDirectoryEntry;
         record = file.read(kDirectoryEntrySize)) {
        // Counted as walked, so a directory of any length is refused at its first record past the limit.
        if (++records > limits.maxEntries) {
            return std::unexpected(tooMany(records, limits.maxEntries));
        }
        // The tool asks for a password for such an entry; there is none to give.
        if (readLE<quint16>(record, 8) & kEncryptedFlag) {
            return std::unexpected(failure(Kind::encrypted));
        }
        const quint32 packed = readLE<quint32>(record, 20);
        const quint32 unpacked = readLE<quint32>(record, 24);
        const quint16 nameLength = readLE<quint16>(record, 28);
        const quint16 extraLength = readLE<quint16>(record, 30);
        const quint16 commentLength = readLE<quint16>(record, 32);
        const quint16 startDisk = readLE<quint16>(record, 34);
        const quint32 localOffset = readLE<quint32>(record, 42);
        const bool madeOnUnix = (readLE<quint16>(record, 4) >> 8) == 3;
        const quint32 mode = readLE<quint32>(record, 38) >> 16;
        const QByteArray name = file.read(nameLength);
        if (packed == 0xffffffff || unpacked == 0xffffffff || startDisk == 0xffff || localOffset == 0xffffffff ||
            hasZip64Field(file.read(extraLength))) {
            return std::unexpected(failure(Kind::zip64));
        }
        const quint32 type = mode & S_IFMT;
        if (isUnsafeName(name, NameSource::directory) ||
            (madeOnUnix && type != 0 && type != S_IFREG && type != S_IFDIR && type != S_IFLNK)) {
            return std::unexpected(unsafe(readableName(name)));
        }
        declared += unpacked;
        if (declared > limits.maxUnpackedBytes) {
            return std::unexpected(tooLarge(declared, limits.maxUnpackedBytes));
        }
        if (!file.seek(file.pos() + commentLength)) {
            break;
        }
    }
    if (records % 0x10000 != entries) {
        return std::unexpected(failure(Kind::damaged));
    }
    return {};
}

// Whether a name as the tool lists it may stand for one with a control character: the listing writes such a character
// as "^" and a letter ("^A" for 0x01, "^_" for 0x1F), which reads the same as those two characters in a name. DEL it
// lists as it is, so "^?" is those two characters.
bool mayHideControlCharacter(const QByteArray &listedName)
{
    for (qsizetype at = listedName.indexOf('^'); at >= 0 && at + 1 < listedName.size();
         at = listedName.indexOf('^', at + 1)) {
        if (listedName.at(at + 1) >= '@' && listedName.at(at + 1) <= '_') {
            return true;
        }
    }
    return false;
}

using LineJudge = std::function<std::expected<void, ZipArchiveError>(QByteArray line)>;

// Runs the tool and hands each line of what it prints to `judge` as it comes; a refusal ends the tool at once, and so
// does a stop. The tool's exit status once it ended by itself, -1 when it did not.
std::expected<int, ZipArchiveError> judgeToolLines(const ZipArchiveExtractor &extractor, const QStringList &arguments,
                                                   const LineJudge &judge)
{
    QProcess unzip;
    unzip.setReadChannel(QProcess::StandardOutput);
    if (auto started = startTool(unzip, extractor, arguments); !started) {
        return std::unexpected(started.error());
    }
    for (;;) {
        const bool ended = unzip.state() == QProcess::NotRunning;
        while (unzip.canReadLine() || (ended && unzip.bytesAvailable() > 0)) {
            QByteArray line = unzip.readLine();
            if (line.endsWith('\n')) {
                line.chop(1);
            }
            if (auto judged = judge(line); !judged) {
                ChildProcess::end(unzip);
                return std::unexpected(judged.error());
            }
        }
        if (ended) {
            return exitStatus(unzip);
        }
        if (ChildProcess::endOnStop(unzip, extractor.stop)) {
            return std::unexpected(failure(Kind::stopped));
        }
        unzip.waitForReadyRead(kStopCheckMs);
    }
}

// Judges the tool's own listing of the archive ("unzip -Z -s -T"), line by line as it comes: a header of two lines,
// one line per entry the tool will unpack, then the totals. An entry's line holds its mode string (first letter: its
// type), the version that made it (left out for some systems), the system, the size, two flag letters (the first in
// upper case when the entry is encrypted), the method, date.time and the name as the tool writes it (a Unicode Path
// field's where one is, in the tool's own encoding). The name is what follows the first run of such fields, so a name
// that looks like fields itself is still read whole. Lines of neither kind are the tool's warnings.
class ListingJudge {
public:
    explicit ListingJudge(qint64 maxEntries) : m_maxEntries(maxEntries) {}

    // A refusal ends the listing.
    std::expected<void, ZipArchiveError> take(const QByteArray &line)
    {
        ++m_lines;
        if (m_lines == 1 && !line.startsWith("Archive:  ")) {
            return std::unexpected(failure(Kind::toolCannotList));
        }
        if (m_lines <= 2) {
            if (m_lines == 2 && !line.startsWith("Zip file size: ")) {
                return std::unexpected(failure(Kind::damaged));
            }
            return {};
        }
        static const QRegularExpression fields(QStringLiteral("^(\\S)\\S* .*? ([tbTB])[-lxX] \\S{4} \\d+\\.\\d{6} "));
        // Read byte for byte, so that the name keeps the bytes the tool printed, whatever their encoding.
        const QRegularExpressionMatch entry = fields.match(QString::fromLatin1(line));
        if (!entry.hasMatch()) {
            m_last = line;
            return {};
        }
        m_last.clear();
        // Counted as listed, so a listing of any length ends at its first entry past the limit.
        if (++m_entries > m_maxEntries) {
            return std::unexpected(tooMany(m_entries, m_maxEntries));
        }
        if (entry.capturedView(2).front().isUpper()) {
            return std::unexpected(failure(Kind::encrypted));
        }
        const QByteArray name = line.mid(entry.capturedEnd(0));
        // The tool makes no pipe, device or socket, but such an entry is refused as the walk refuses it.
        if (isUnsafeName(name, NameSource::listing) || QStringLiteral("pcbs").contains(entry.capturedView(1))) {
            return std::unexpected(unsafe(readableName(name)));
        }
        m_mayHideControlCharacter = m_mayHideControlCharacter || mayHideControlCharacter(name);
        return {};
    }

    // Once the tool ended by itself with `status` (-1: it did not): a tool that printed nothing cannot list; a run that
    // failed, or whose totals count other entries than it listed, may have left entries out, so the archive is refused
    // as damaged; one that listed no entry holds none.
    std::expected<void, ZipArchiveError> finish(int status) const
    {
        if (m_lines == 0 && status >= 0) {
            return std::unexpected(failure(Kind::toolCannotList));
        }
        static const QRegularExpression totals(QStringLiteral("^(\\d+) files?, "));
        const QRegularExpressionMatch counted = totals.match(QString::fromLatin1(m_last));
        const bool whole = m_entries == 0 || (counted.hasMatch() && counted.captured(1).toLongLong() == m_entries);
        if ((status != 0 && status != kUnzipWarnings) || m_lines < 2 || !whole) {
            return std::unexpected(failure(Kind::damaged));
        }
        if (m_entries == 0) {
            return std::unexpected(failure(Kind::empty));
        }
        return {};
    }

    // Whether a listed name shows "^" and a letter, which may be a control character in the name the tool writes.
    bool mayHideControlCharacters() const { return m_mayHideControlCharacter; }

private:
    qint64 m_maxEntries;
    qint64 m_lines = 0;
    qint64 m_entries = 0;
    bool m_mayHideControlCharacter = false;
    QByteArray m_last; // the last line that lists no entry: the totals, once the listing ran to its end
};

// Whether a name the tool writes holds a control character, asked of the tool itself: it lists, as it reads the
// archive to unpack it ("unzip -l"), only the entries whose names match a pattern that wants one, matched on the name
// it writes (a Unicode Path field's where it takes one; "unzip -Z" matches the directory's name instead). The first
// such entry refuses the archive.
std::expected<void, ZipArchiveError> checkControlCharacters(const ZipArchiveExtractor &extractor,
                                                            const QString &archivePath)
{
    const QString holdsControlCharacter =
        QStringLiteral("*[") + QChar(0x01) + u'-' + QChar(0x1f) + QStringLiteral("]*");
    // A line of "unzip -qql": the size, the date, the time and the name.
    static const QRegularExpression entryFields(QStringLiteral("^ *\\d+ +\\S+ +\\S+ +"));
    const auto status = judgeToolLines(
        extractor, {QStringLiteral("-qql"), archivePath, holdsControlCharacter},
        [](const QByteArray &line) -> std::expected<void, ZipArchiveError> {
            if (line.isEmpty()) {
                return {};
            }
            const QRegularExpressionMatch entry = entryFields.match(QString::fromLatin1(line));
            return std::unexpected(unsafe(readableName(line.mid(entry.hasMatch() ? entry.capturedEnd(0) : 0))));
        });
    if (!status) {
        return std::unexpected(status.error());
    }
    if (*status != 0 && *status != kUnzipWarnings && *status != kUnzipNoneMatched) {
        return std::unexpected(failure(Kind::damaged));
    }
    return {};
}

// Judges the entries as the tool itself reads them, from its own listing. The listing finds the directory as the
// unpacking does (the end record looked for from the end in the same blocks, only further back, so wherever the
// unpacking finds one the listing finds the same) and reads it record by record as the unpacking does: so no layout,
// such as an end record cut short in the last bytes or a decoy record, hides from it an entry the tool would unpack,
// however it steers the walk above. The listing is ended as soon as an entry is refused or the count passes the
// limit, so a directory of any length is never read whole.
std::expected<void, ZipArchiveError> checkListing(const ZipArchiveExtractor &extractor, const QString &archivePath)
{
    ListingJudge judge(extractor.maxEntries);
    const auto status =
        judgeToolLines(extractor, {QStringLiteral("-Z"), QStringLiteral("-s"), QStringLiteral("-T"), archivePath},
                       [&judge](const QByteArray &line) { return judge.take(line); });
    if (!status) {
        return std::unexpected(status.error());
    }
    if (auto finished = judge.finish(*status); !finished) {
        return finished;
    }
    return judge.mayHideControlCharacters() ? checkControlCharacters(extractor, archivePath)
                                            : std::expected<void, ZipArchiveError>{};
}

// What the tool wrote: every entry a folder, a regular file or a link that stays inside once every link on its way
// is followed (a chain such as "s -> ." and "esc -> s/s/s/../../.." reads as inside but leads out), within the byte
// limit. Every entry is seen, whatever bytes its name holds.
std::expected<void, ZipArchiveError> checkExtracted(const QString &destination, qint64 maxBytes)
{
    QByteArray folder = QFile::encodeName(destination);
    if (!folder.startsWith('/')) {
        folder = QFile::encodeName(QDir::currentPath()) + '/' + folder;
    }
    PathWalker walker; // the disk stays as it is meanwhile, so one serves every link
    const std::optional<QByteArray> root = walker.resolveLeniently(folder);
    qint64 total = 0;
    std::expected<void, ZipArchiveError> result;
    // The walk never follows a link, so every path it gives lies textually inside the destination.
    walkUnpackedTree(folder, [&](const UnpackedEntry &entry) {
        // Made readable only when it is reported, so an entry passed costs no more than its walk.
        const auto name = [&] { return readableName(entry.path.sliced(folder.size() + 1)); };
        if (entry.error != 0) {
            ZipArchiveError error = failure(Kind::extractionFailed);
            error.message =
                QStringLiteral("Could not read ") + name() + QStringLiteral(": ") + systemErrorText(entry.error);
            result = std::unexpected(error);
            return false;
        }
        if (S_ISLNK(entry.status.st_mode)) {
            const std::optional<QByteArray> resolved = walker.resolveLeniently(entry.path); // none: the links loop
            if (root && resolved && (*resolved == *root || resolved->startsWith(QByteArray(*root + '/')))) {
                return true;
            }
        } else if (S_ISREG(entry.status.st_mode) || S_ISDIR(entry.status.st_mode)) {
            total += S_ISREG(entry.status.st_mode) ? entry.status.st_size : 0;
            if (total <= maxBytes) {
                return true;
            }
            result = std::unexpected(tooLarge(total, maxBytes));
            return false;
        }
        result = std::unexpected(unsafe(name()));
        return false;
    });
    return result;
}

// Runs the tool over the whole archive once with every entry sent down a pipe ("unzip -p"), counting what it unpacks
// and writing none of it, and stops it as soon as the count passes the limit. Headers can understate each entry's
// size, but the stream cannot: an archive refused here never puts a byte on disk, and one that passes unpacks to no
// more than was counted, since the tool writes the same bytes when it extracts.
std::expected<void, ZipArchiveError> countUnpacked(const ZipArchiveExtractor &extractor, const QString &archivePath)
{
    QProcess unzip;
    unzip.setReadChannel(QProcess::StandardOutput);
    if (auto started = startTool(unzip, extractor, {QStringLiteral("-p"), archivePath}, {}, ChildProcess::Errors::read);
        !started) {
        return started;
    }
    const qint64 limit = extractor.maxUnpackedBytes;
    qint64 total = 0;
    ToolMessages messages;
    for (;;) {
        total += unzip.skip(unzip.bytesAvailable());
        messages.take(unzip.readAllStandardError());
        if (total > limit) {
            ChildProcess::end(unzip);
            // The count stops at the first byte past the limit, as a file cut there does.
            return std::unexpected(tooLarge(limit + 1, limit));
        }
        if (unzip.state() == QProcess::NotRunning) {
            break;
        }
        if (ChildProcess::endOnStop(unzip, extractor.stop)) {
            return std::unexpected(failure(Kind::stopped));
        }
        unzip.waitForReadyRead(kStopCheckMs);
    }
    // A failed run may have stopped before the end, so its count bounds nothing: the archive is refused as the
    // extracting run would refuse it.
    if (const int status = exitStatus(unzip); status != 0) {
        return std::unexpected(runFailure(status, messages));
    }
    return {};
}

// The largest file the tool left, when one reached the per-file cut: the tool then stopped at the limit.
std::optional<qint64> fileCutAtLimit(const QString &destination, qint64 cut)
{
    std::optional<qint64> size;
    walkUnpackedTree(QFile::encodeName(destination), [&](const UnpackedEntry &entry) {
        if (entry.error == 0 && S_ISREG(entry.status.st_mode) && entry.status.st_size >= cut) {
            size = entry.status.st_size;
        }
        return !size;
    });
    return size;
}

} // namespace

QString errorDescription(const ZipArchiveError &error)
{
    switch (error.kind) {
    case Kind::processFailed:
        return QStringLiteral("Unzip process failed with code ") + QString::number(error.status) + u'.';
    case Kind::extractionFailed:
        return QStringLiteral("Extraction failed: ") + error.message;
    case Kind::unsafeEntry:
        return QStringLiteral("Unsafe archive entry: ") + error.message;
    case Kind::tooLarge:
        return QStringLiteral("Archive too large: ") + QString::number(error.size) +
               QStringLiteral(" unpacked exceeds the limit of ") + QString::number(error.limit);
    case Kind::tooManyEntries:
        return QStringLiteral("The archive holds too many files (more than ") + QString::number(error.limit) +
               QStringLiteral("), so it could not be unpacked");
    case Kind::encrypted:
        return QStringLiteral("The archive is encrypted, so it could not be unpacked");
    case Kind::zip64:
        return QStringLiteral("The archive uses the zip64 format, which Mivolk does not unpack");
    case Kind::damaged:
        return QStringLiteral("The archive is damaged, so it could not be unpacked");
    case Kind::empty:
        return QStringLiteral("The archive is empty, so there is nothing to unpack");
    case Kind::toolMissing:
        return QStringLiteral("The archive could not be unpacked: unzip is not installed");
    case Kind::toolCannotList:
        return QStringLiteral("The archive could not be unpacked: the unzip found cannot list archives");
    case Kind::stopped:
        return QStringLiteral("Unpacking was stopped");
    case Kind::sharedPlace:
        return QStringLiteral("The archive holds two entries for one place (") + error.message +
               QStringLiteral("), so it could not be unpacked");
    case Kind::writtenThroughLink:
        return QStringLiteral("The archive holds an entry written through a link (") + error.message +
               QStringLiteral("), so it could not be unpacked");
    case Kind::nameNotUtf8:
        return QStringLiteral("The archive holds a file name that is not UTF-8: ") + error.message;
    }
    return {};
}

std::expected<void, ZipArchiveError> ZipArchiveExtractor::extract(const QString &archivePath,
                                                                  const QString &destination) const
{
    const PoolWait waiting; // for the tool's runs, most of the time here
    if (auto checked = checkDirectory(archivePath, *this); !checked) {
        return checked;
    }
    if (auto listed = checkListing(*this, archivePath); !listed) {
        return listed;
    }
    if (auto counted = countUnpacked(*this, archivePath); !counted) {
        return counted;
    }
    const bool madeHere = !QFileInfo::exists(destination);
    if (!QDir().mkpath(destination)) {
        ZipArchiveError error = failure(Kind::extractionFailed);
        error.message = QStringLiteral("Could not create the folder ") + destination;
        return std::unexpected(error);
    }

    QProcess unzip;
    unzip.setStandardOutputFile(QProcess::nullDevice());
    unzip.setReadChannel(QProcess::StandardError);
    // The count above already bounds what lands here; should the tool still write more, no file grows one byte past
    // the limit: its write fails (the signal that would kill it instead is ignored) so it stops.
    const rlim_t fileLimit = rlim_t(maxUnpackedBytes) + 1;
    const auto limitFileSize = [fileLimit] {
        const struct rlimit limit {
            fileLimit, fileLimit
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);
    };
    std::expected<void, ZipArchiveError> result = startTool(
        unzip, *this, {QStringLiteral("-q"), QStringLiteral("-o"), archivePath, QStringLiteral("-d"), destination},
        limitFileSize, ChildProcess::Errors::read);
    if (result) {
        ToolMessages messages(destination);
        if (!ChildProcess::waitToEnd(unzip, stop, [&] { messages.take(unzip.readAllStandardError()); })) {
            result = std::unexpected(failure(Kind::stopped));
        } else if (const int status = exitStatus(unzip);
                   status != 0 && !(status == kUnzipWarnings && messages.onlySeparatorWarnings())) {
            if (const auto cut = fileCutAtLimit(destination, qint64(fileLimit))) {
                result = std::unexpected(tooLarge(*cut, maxUnpackedBytes));
            } else {
                result = std::unexpected(runFailure(status, messages));
            }
        } else {
            result = checkExtracted(destination, maxUnpackedBytes);
        }
    }
    // A refused or stopped archive leaves nothing behind, no half-written file included.
    if (!result && madeHere) {
        removeUnpackedTree(destination);
    }
    return result;
}

} // namespace mivolk
