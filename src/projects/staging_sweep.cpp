/*
 * Finds and trashes the staging entries that an interrupted run left in component folders.
 * componentWriteFolders gathers the folders to search from the provider configurations and the
 * project path rules. sweepLeftoverStaging lists each folder with POSIX readdir, filters names
 * first by a cheap substring test and then by the full staging pattern, and keeps entries whose
 * status-change time precedes a cut-off. It restores owner permissions on each kept entry's folder
 * tree and moves it to the Trash under the name it was staged for. stagedItemName exposes the
 * pattern's capture, so the same rule decides both matching and naming.
 */
#include "projects/staging_sweep.h"

#include "base/app_logger.h"
#include "platform/trash.h"
#include "projects/provider_target_paths.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

namespace mivolk {

namespace {

const QLoggingCategory &logger()
{
    static const QLoggingCategory &category = AppLogger::logger(QStringLiteral("StagingSweep"));
    return category;
}

// Capture group 1 is the item name; the leading dot, the staging or tmp marker, the UUID and the
// optional six-character suffix all lie outside it. So ".lint.staging-<UUID>" gives "lint".
const QRegularExpression &stagingPattern()
{
    // [hidden dot] name . staging|tmp - [dot] UUID [.XXXXXX of an atomic write]
    static const QRegularExpression pattern(
        QStringLiteral("^\\.?(.+)\\.(?:staging|tmp)-\\.?[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-"
                       "[0-9A-Fa-f]{12}(?:\\.[A-Za-z0-9]{6})?$"));
    // Compiled on the first call and shared by every later match.
    return pattern;
}

// A quick look at the raw name before any decoding: a folder of thousands of components holds few candidates.
bool mayBeStaging(const char *name)
{
    // Every name the full pattern accepts contains one of these substrings, so rejecting the rest
    // here never drops a candidate.
    return std::strstr(name, ".staging-") != nullptr || std::strstr(name, ".tmp-") != nullptr;
}

qint64 changeTimeMs(const struct stat &status)
{
    // Seconds times 1000 plus nanoseconds divided by one million. For example, 12 s and 345678901
    // ns give 12345 ms, comparable with the cut-off's milliseconds since the epoch.
    return qint64(status.st_ctim.tv_sec) * 1000 + status.st_ctim.tv_nsec / 1000000;
}

// Gives the folders of a leftover back to their owner (read, write, enter), so it can be moved and
// removed: an earlier version copied a read-only source's folders read-only, and such a leftover could not leave.
void letOwnerRemove(const QByteArray &path)
{
    // lstat does not follow links, so a symbolic link is never treated as a folder and its target
    // is left alone.
    struct stat status {};
    // Only the owner may change a folder's permissions: the system refuses anyone else.
    if (::lstat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return;
    }
    // Adds owner read, write and search permissions only when one is missing, keeping the other
    // mode bits. If chmod fails, the tree below is not visited.
    if ((status.st_mode & S_IRWXU) != S_IRWXU && ::chmod(path.constData(), (status.st_mode & 07777) | S_IRWXU) != 0) {
        return;
    }
    DIR *dir = ::opendir(path.constData());
    if (!dir) {
        return;
    }
    // Subfolders are collected and visited only after closedir, so a single directory handle is
    // open at a time. DT_UNKNOWN entries are included because some file systems report no type;
    // the lstat in the recursive call rejects the ones that are not folders.
    QByteArrayList folders;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0 &&
            (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN)) {
            folders.append(path + '/' + entry->d_name);
        }
    }
    ::closedir(dir);
    for (const QByteArray &folder : std::as_const(folders)) {
        letOwnerRemove(folder);
    }
}

} // namespace

std::optional<QString> stagedItemName(const QString &name)
{
    const QRegularExpressionMatch match = stagingPattern().match(name);
    if (!match.hasMatch()) {
        // Any name the pattern rejects, including every ordinary component name, gives nothing.
        return std::nullopt;
    }
    return match.captured(1);
}

QStringList componentWriteFolders(const QList<ProviderConfig> &configs, const QList<Project> &projects,
                                  const ProviderTargetPaths &paths)
{
    QStringList folders;
    QSet<QString> seen;
    // Empty strings are skipped and duplicates are kept once, in first-seen order. For example,
    // two providers sharing a category folder list it once.
    const auto add = [&](const QString &folder) {
        if (!folder.isEmpty() && !seen.contains(folder)) {
            seen.insert(folder);
            folders.append(folder);
        }
    };
    for (const ProviderConfig &config : configs) {
        for (const QStringList &categoryFolders : config.categoryPaths) {
            for (const QString &folder : categoryFolders) {
                add(folder);
            }
        }
    }
    // Every project, resolver and category yields one folder. So 2 projects and 3 resolvers give
    // up to 6 folders per category before deduplication.
    const QList<ProviderTargetPaths::NamedResolver> resolvers = paths.projectInstallResolvers();
    for (const Project &project : projects) {
        for (const ProviderTargetPaths::NamedResolver &named : resolvers) {
            for (const ToolCategory category : kAllToolCategories) {
                add(named.resolver->categoryFolder(category, project.rootPath));
            }
        }
    }
    return folders;
}

StagingSweepResult sweepLeftoverStaging(const QStringList &folders, const QDateTime &before, Trash &trash)
{
    StagingSweepResult result;
    const qint64 beforeMs = before.toMSecsSinceEpoch();
    for (const QString &folder : folders) {
        const QByteArray encodedFolder = QFile::encodeName(folder);
        DIR *dir = ::opendir(encodedFolder.constData());
        // A folder that cannot be opened, such as a missing one, is skipped and leaves no trace in
        // the result.
        if (!dir) {
            continue;
        }
        // Matches are collected while the directory is open and trashed only after closedir, so
        // moving them does not disturb the listing being read.
        QStringList leftovers;
        while (const dirent *entry = ::readdir(dir)) {
            if (!mayBeStaging(entry->d_name)) {
                continue;
            }
            const QString name = QFile::decodeName(entry->d_name);
            if (!stagedItemName(name)) {
                continue;
            }
            struct stat status {};
            const QByteArray path = encodedFolder + '/' + entry->d_name;
            // An entry whose lstat fails is skipped. The comparison is strict, so an entry changed
            // exactly at the cut-off is kept.
            if (::lstat(path.constData(), &status) == 0 && changeTimeMs(status) < beforeMs) {
                leftovers.append(QFile::decodeName(path));
            }
        }
        ::closedir(dir);
        for (const QString &leftover : leftovers) {
            // The Trash lists the entry under the folder plus the staged item name, so
            // "<folder>/.lint.staging-<UUID>" becomes "<folder>/lint". The name matched above, so
            // dereferencing the optional is sound here.
            const QString original = folder + QLatin1Char('/') + *stagedItemName(leftover.section(u'/', -1));
            // Permission repair fails silently; only the move below decides whether the entry
            // counts as trashed or failed.
            letOwnerRemove(QFile::encodeName(leftover));
            if (auto trashed = trash.moveToTrash(leftover, original); !trashed) {
                qCWarning(logger(), "⚠️ Could not move leftover staging to the Trash: %s: %s",
                          qUtf8Printable(leftover), qUtf8Printable(trashed.error()));
                // The failed entry is recorded, and the loop goes on with the remaining leftovers.
                result.failed.append(leftover);
                continue;
            }
            qCInfo(logger(), "🗑️ Moved leftover staging of an earlier run to the Trash: %s",
                   qUtf8Printable(leftover));
            result.trashed.append(leftover);
        }
    }
    return result;
}

} // namespace mivolk
