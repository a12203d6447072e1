#include "search/tool_file_scanner.h"

#include "base/app_logger.h"
#include "base/parallel_chunks.h"
#include "projects/component_entry_files.h"
#include "projects/frontmatter_reader.h"
#include "projects/project_paths.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QThreadPool>
#include <algorithm>
#include <array>
#include <vector>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mivolk {

namespace {

const QString kAgentJson = *componentFolderEntryFile(ToolCategory::agent);
// Every other category's folders are read by the skill's entry file, in either spelling.
const std::array<QString, 2> kFolderEntryFiles = {*componentFolderEntryFile(ToolCategory::skill),
                                                  upperCasedStem(*componentFolderEntryFile(ToolCategory::skill))};
constexpr qsizetype kAgentJsonCap = 1024 * 1024;
// Entries per unit of parallel work: below this the pool costs more than it saves.
constexpr qsizetype kParallelThreshold = 32;
// How much of a file the scan asks the disk for ahead of reading it: the front matter reader's first read, which
// holds the whole block in nearly every file (a longer block reads on as usual).
constexpr off_t kHeadPrefetch = FrontmatterReader::kFirstRead;

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

int openNoFollow(const QByteArray &path)
{
    return ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
}

int openNoFollow(const QString &path)
{
    return openNoFollow(encoded(path));
}

int openFollow(const QString &path)
{
    return ::open(encoded(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

bool statFollow(const QString &path, struct stat &info)
{
    return ::stat(encoded(path).constData(), &info) == 0;
}

bool isMarkdownPath(const QString &path)
{
    const QString name = lastPathComponent(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && QStringView(name).mid(dot + 1).compare(u"md", Qt::CaseInsensitive) == 0;
}

// The whole (small) file; nullopt on a read failure or a file over the cap.
std::optional<QByteArray> readAll(int fd, qsizetype cap)
{
    QByteArray bytes;
    char buffer[16384];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            return bytes;
        }
        bytes.append(buffer, got);
        if (bytes.size() > cap) {
            return std::nullopt;
        }
    }
}

FileScannerError openError(int error, const QString &requested, const QString &resolved)
{
    if (error == ENOENT || error == ENOTDIR || error == ELOOP) {
        return {FileScannerError::Kind::invalidPath, requested};
    }
    return {FileScannerError::Kind::unreadable, resolved}; // there, but it can't be opened
}

ToolItem failureItem(const QString &entryName, const QString &entryPath, ToolCategory category,
                     const QString &providerId)
{
    return ToolItem{QUuid::createUuid(), toolNameFromPath(entryName), category, entryPath, providerId, {}, {}};
}

} // namespace

bool isHiddenFile(const QString &name)
{
    return name.startsWith(QLatin1Char('.'));
}

ScanStatus scanStatus(const FileScannerError &error, const QString &entryPath)
{
    switch (error.kind) {
    case FileScannerError::Kind::unreadable:
        return ScanStatus::unreadable(error.path);
    case FileScannerError::Kind::invalidPath:
    case FileScannerError::Kind::parsingError:
    case FileScannerError::Kind::other:
        break;
    }
    return ScanStatus::invalidPath(entryPath);
}

QString toolNameFromPath(const QString &path)
{
    const QString name = lastPathComponent(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

QString resolveSymlinkForScanner(const QString &path)
{
    struct stat info;
    if (::lstat(encoded(path).constData(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        return path;
    }
    // To the end of the chain: a link read only one step could lead to another link, which a copy would then take
    // for the component itself.
    return resolveSymlinks(path).value_or(path);
}

std::expected<std::optional<ToolItem>, FileScannerError>
DefaultFileScanner::scanOpened(int fd, const QString &requested, const QString &resolved, ToolCategory category,
                               const QString &providerId)
{
    QString name = toolNameFromPath(resolved);
    // A skill's entry file is named for its kind, not for the skill: without a usable name of its own in the front
    // matter, the skill goes by its folder's name, as in the project scan.
    if (name.compare(QLatin1String("skill"), Qt::CaseInsensitive) == 0 && isMarkdownPath(resolved)) {
        name = lastPathComponent(deletingLastPathComponent(requested));
    }
    QMap<QString, QString> metadata;
    // Every open is non-blocking, so a pipe named like a component reads as empty instead of holding up the scan, and a
    // folder fails its read: no further look at the type is needed.
    if (isMarkdownPath(resolved)) {
        const auto frontmatter = FrontmatterReader::read(fd, resolved);
        if (frontmatter && *frontmatter) {
            FrontmatterReader::apply(**frontmatter, name, metadata);
        }
    } else if (category == ToolCategory::agent && lastPathComponent(resolved) == kAgentJson) {
        name = lastPathComponent(deletingLastPathComponent(resolved));
        const auto bytes = readAll(fd, kAgentJsonCap);
        const QJsonObject object = bytes ? QJsonDocument::fromJson(*bytes).object() : QJsonObject();
        const QJsonValue displayName = object.value(QStringLiteral("name"));
        if (displayName.isString() && !displayName.toString().isEmpty()) {
            metadata.insert(QStringLiteral("displayName"), displayName.toString());
        }
        const QJsonValue description = object.value(QStringLiteral("description"));
        if (description.isString() && !description.toString().isEmpty()) {
            metadata.insert(QStringLiteral("description"), description.toString());
        }
    }
    ::close(fd);
    ToolItem item{QUuid::createUuid(), name, category, resolved, providerId, std::move(metadata), {}};
    if (requested != resolved) {
        item.listedPath = requested; // a linked file goes as the link when it is moved or removed
    }
    return item;
}

std::expected<std::optional<ToolItem>, FileScannerError>
DefaultFileScanner::scanFile(const QString &path, ToolCategory category, const QString &providerId) const
{
    // The common case, a plain file with a visible name: one open tells existence, readability and type.
    if (!isHiddenFile(lastPathComponent(path))) {
        const int fd = openNoFollow(path);
        if (fd >= 0) {
            return scanOpened(fd, path, path, category, providerId);
        }
        if (errno != ELOOP) {
            return std::unexpected(openError(errno, path, path));
        }
    }
    const QString resolved = resolveSymlinkForScanner(path);
    if (isHiddenFile(lastPathComponent(resolved))) {
        return std::unexpected(FileScannerError{FileScannerError::Kind::invalidPath, path});
    }
    const int fd = openFollow(resolved);
    if (fd < 0) {
        return std::unexpected(openError(errno, path, resolved));
    }
    return scanOpened(fd, path, resolved, category, providerId);
}

DefaultFolderScanner::DefaultFolderScanner(std::shared_ptr<const FileScanner> fileScanner, QThreadPool *pool)
    : m_fileScanner(std::move(fileScanner)), m_pool(pool ? pool : QThreadPool::globalInstance())
{
}

namespace {

struct FolderEntry {
    QString name;
    QString path;
    unsigned char type = DT_UNKNOWN;
    QByteArray rawPath; // the path's bytes as listed: a name that is not valid UTF-8 is still opened by them
};

// Scans one listed entry. Absent: the entry gives no result.
class EntryScan {
public:
    EntryScan(const FileScanner &fileScanner, ToolCategory category, const QString &providerId)
        : m_fileScanner(fileScanner), m_default(dynamic_cast<const DefaultFileScanner *>(&fileScanner) != nullptr),
          m_category(category), m_providerId(providerId)
    {
    }

    std::optional<ScanResult> operator()(const FolderEntry &entry) const
    {
        unsigned char type = entry.type;
        if (type == DT_UNKNOWN) {
            struct stat info;
            if (::lstat(encoded(entry.path).constData(), &info) == 0) {
                type = S_ISLNK(info.st_mode) ? DT_LNK : S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
            }
        }
        QString resolved = entry.path;
        bool isFolder = type == DT_DIR;
        if (type == DT_LNK) {
            resolved = resolveSymlinkForScanner(entry.path);
            struct stat info;
            isFolder = statFollow(resolved, info) && S_ISDIR(info.st_mode);
        }
        if (!isFolder) {
            return record(entry, m_fileScanner.scanFile(entry.path, m_category, m_providerId));
        }
        if (isHiddenFile(lastPathComponent(resolved))) {
            return std::nullopt;
        }
        if (m_category == ToolCategory::agent) {
            if (auto outcome = scanIfPresent(joinPath(resolved, kAgentJson))) {
                return record(entry, listedThrough(entry, resolved, std::move(*outcome)));
            }
            return record(entry,
                          listedThrough(entry, resolved, m_fileScanner.scanFile(resolved, m_category, m_providerId)));
        }
        for (const QString &candidate : kFolderEntryFiles) {
            if (auto outcome = scanIfPresent(joinPath(resolved, candidate), EntryLink::readThrough)) {
                return record(entry, listedThrough(entry, resolved, std::move(*outcome)));
            }
        }
        return std::nullopt;
    }

    // The file that scanning the entry reads, opened, when finding it takes no more than opens: a visible plain file,
    // or a visible folder's skill file (not for agents), with the default file scanner. A scan that begins with open
    // files can ask the disk for all their heads at once. none: the entry gives no result; slowPath: use operator().
    struct Opened {
        int fd = -1;
        QString path;
        bool none = false;
        bool slowPath() const { return fd < 0 && !none; }
    };
    Opened open(const FolderEntry &entry) const
    {
        if (!m_default || isHiddenFile(entry.name)) {
            return {};
        }
        if (entry.type == DT_REG) {
            const int fd = openNoFollow(entry.rawPath);
            return fd >= 0 ? Opened{fd, entry.path} : Opened{};
        }
        if (entry.type != DT_DIR || m_category == ToolCategory::agent) {
            return {};
        }
        for (const QString &candidate : kFolderEntryFiles) {
            const int fd = openNoFollow(entry.rawPath + '/' + candidate.toLatin1());
            if (fd >= 0) {
                return {fd, joinPath(entry.path, candidate)};
            }
            if (errno != ENOENT && errno != ENOTDIR) {
                return {};
            }
        }
        return {-1, {}, true};
    }

    // Reads the entry from what open() found.
    std::optional<ScanResult> finish(const FolderEntry &entry, const Opened &opened) const
    {
        if (opened.none) {
            return std::nullopt;
        }
        if (opened.slowPath()) {
            return (*this)(entry);
        }
        return record(entry,
                      DefaultFileScanner::scanOpened(opened.fd, opened.path, opened.path, m_category, m_providerId));
    }

private:
    using Outcome = std::expected<std::optional<ToolItem>, FileScannerError>;

    // How a folder's entry file that is itself a link is read. A skill is its folder, so its entry file is read
    // through the link and stays the folder's; an agent's agent.json is scanned as a file of its own.
    enum class EntryLink { scanAsFile, readThrough };

    // The scan of path when something exists there (links followed), else nothing. With the default file scanner the
    // probe's open is handed over, so the file is looked at once.
    std::optional<Outcome> scanIfPresent(const QString &path, EntryLink entryLink = EntryLink::scanAsFile) const
    {
        if (m_default) {
            const int fd = entryLink == EntryLink::readThrough ? openFollow(path) : openNoFollow(path);
            if (fd >= 0) {
                return DefaultFileScanner::scanOpened(fd, path, path, m_category, m_providerId);
            }
            if (errno == ENOENT || errno == ENOTDIR) {
                return std::nullopt;
            }
            if (errno != ELOOP) {
                return m_fileScanner.scanFile(path, m_category, m_providerId); // there but not openable
            }
        }
        struct stat info;
        if (!statFollow(path, info) && errno != EACCES) {
            return std::nullopt; // nothing there, or a dangling link
        }
        return m_fileScanner.scanFile(path, m_category, m_providerId);
    }

    // The item of a folder entry that is a link, found through the link: it is read at the target (resolvedFolder),
    // but a move or a removal takes the link in the provider folder, never the folder it leads to.
    static Outcome listedThrough(const FolderEntry &entry, const QString &resolvedFolder, Outcome outcome)
    {
        if (!outcome || !*outcome || resolvedFolder == entry.path) {
            return outcome;
        }
        ToolItem &item = **outcome;
        if (item.path == resolvedFolder) {
            item.listedPath = entry.path;
        } else if (const QString prefix =
                       resolvedFolder.endsWith(QLatin1Char('/')) ? resolvedFolder : resolvedFolder + QLatin1Char('/');
                   item.path.startsWith(prefix)) {
            item.listedPath = joinPath(entry.path, item.path.mid(prefix.size()));
        }
        return outcome;
    }

    std::optional<ScanResult> record(const FolderEntry &entry, const Outcome &outcome) const
    {
        if (outcome) {
            if (!*outcome) {
                return std::nullopt;
            }
            return ScanResult{**outcome, ScanStatus::success()};
        }
        return ScanResult{failureItem(entry.name, entry.path, m_category, m_providerId),
                          scanStatus(outcome.error(), entry.path)};
    }

    const FileScanner &m_fileScanner;
    bool m_default;
    ToolCategory m_category;
    QString m_providerId;
};

} // namespace

std::expected<QList<ScanResult>, FolderScannerError>
DefaultFolderScanner::scanFolder(const QString &path, ToolCategory category, const QString &providerId) const
{
    const QString resolved = resolveSymlinkForScanner(path);
    struct stat info;
    if (!statFollow(resolved, info) || !S_ISDIR(info.st_mode)) {
        return std::unexpected(FolderScannerError{FolderScannerError::Kind::invalidPath, path});
    }
    if (::access(encoded(resolved).constData(), R_OK) != 0) {
        return std::unexpected(FolderScannerError{FolderScannerError::Kind::unreadable, resolved});
    }
    // The listing gives each entry's type, so plain files and folders need no further look before they are scanned.
    DIR *dir = ::opendir(encoded(resolved).constData());
    if (!dir) {
        return std::unexpected(FolderScannerError{FolderScannerError::Kind::listingFailed, resolved});
    }
    QList<FolderEntry> entries;
    while (true) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            break;
        }
        const QString name = QFile::decodeName(entry->d_name);
        if (isHiddenFile(name)) {
            continue; // also "." and ".."
        }
        const QByteArray rawPath = encoded(resolved) + '/' + entry->d_name;
        if (QFile::encodeName(name) != entry->d_name) {
            qCWarning(AppLogger::logger(QStringLiteral("ToolScanner")),
                      "⚠️ The name of %s is not valid UTF-8; it is listed as \"%s\"", rawPath.constData(),
                      qUtf8Printable(name));
        }
        entries.append(FolderEntry{name, joinPath(resolved, name), entry->d_type, rawPath});
    }
    const int listingError = errno;
    ::closedir(dir);
    if (listingError != 0) {
        return std::unexpected(FolderScannerError{FolderScannerError::Kind::listingFailed, resolved});
    }

    const EntryScan scan(*m_fileScanner, category, providerId);
    // Entries are scanned in chunks, each writing its own slots, so the listing order needs no merging afterwards.
    std::vector<std::optional<ScanResult>> outcomes(static_cast<std::size_t>(entries.size()));
    // Each chunk first opens its files and asks for their heads without waiting, then reads them: with a cold page
    // cache the disk gets many requests at once instead of one per thread.
    forEachChunk(
        entries.size(), kParallelThreshold,
        [&](qsizetype begin, qsizetype end) {
            std::array<EntryScan::Opened, kParallelThreshold> opened;
            for (qsizetype i = begin; i < end; ++i) {
                EntryScan::Opened &file = opened[static_cast<std::size_t>(i - begin)];
                file = scan.open(entries[i]);
                if (file.fd >= 0) {
                    ::posix_fadvise(file.fd, 0, kHeadPrefetch, POSIX_FADV_WILLNEED);
                }
            }
            for (qsizetype i = begin; i < end; ++i) {
                outcomes[static_cast<std::size_t>(i)] =
                    scan.finish(entries[i], opened[static_cast<std::size_t>(i - begin)]);
            }
        },
        m_pool);
    QList<ScanResult> results;
    results.reserve(entries.size());
    for (auto &outcome : outcomes) {
        if (outcome) {
            results.append(std::move(*outcome));
        }
    }
    return results;
}

} // namespace mivolk
