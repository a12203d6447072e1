#include "projects/component_placement.h"

#include "base/path_utils.h"
#include "base/stored_text.h"
#include "platform/trash.h"
#include "projects/file_tree_copy.h"
#include "projects/local_file_operations.h"
#include "projects/project_paths.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>

#include <algorithm>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace mivolk {

QString projectFolderGoneReason()
{
    return QStringLiteral("The project folder no longer exists");
}

std::expected<void, QString> checkProjectFolder(const QString &projectRoot)
{
    return checkProjectFolder(projectRoot, LocalFileOperations::shared());
}

std::expected<void, QString> checkProjectFolder(const QString &projectRoot, const FileOperations &ops)
{
    if (projectRoot.isEmpty() || !ops.isDirectory(projectRoot)) {
        return std::unexpected(projectFolderGoneReason());
    }
    return {};
}

QString stagingPathFor(const QString &destination, const QString &folder)
{
    const QFileInfo info(destination);
    const QString parent = folder.isEmpty() ? info.absolutePath() : folder;
    return parent + QStringLiteral("/.") + info.fileName() + QStringLiteral(".staging-") + newUuidText();
}

std::expected<void, PlacementError> moveStagedIntoPlace(const QString &staged, const QString &destination,
                                                        bool replaceExisting, Trash &trash, FileOperations &ops)
{
    // Our own staged copy only: a tree this process just made.
    const auto dropStaging = [&] { (void)ops.removeItem(staged); };
    const auto fail = [](PlacementFailure failure, const QString &reason) {
        return std::unexpected(PlacementError{failure, reason});
    };
    if (!ops.exists(destination)) {
        if (auto moved = ops.moveItem(staged, destination); !moved) {
            dropStaging();
            return fail(PlacementFailure::copy, moved.error());
        }
        return {};
    }
    if (!replaceExisting) {
        dropStaging();
        return fail(PlacementFailure::copy, QStringLiteral("Already exists: ") + destination);
    }
    const auto exchanged = ops.exchangeItems(staged, destination);
    if (!exchanged) {
        dropStaging();
        return fail(PlacementFailure::copy, exchanged.error());
    }
    if (*exchanged == FileOperations::Exchange::exchanged) {
        // The staging name now holds the old version, which the Trash lists under its own name.
        const auto trashed = trash.moveToTrash(staged, destination);
        if (trashed) {
            return {};
        }
        // Swapped back, the call fails with the destination as it was; should even that fail, the new version
        // stays in place and the old one under the staging name, for the next start-up to take to the Trash.
        if (ops.exchangeItems(staged, destination) == FileOperations::Exchange::exchanged) {
            dropStaging();
        }
        return fail(PlacementFailure::trash, trashed.error());
    }
    if (auto trashed = trash.moveToTrash(destination); !trashed) {
        dropStaging();
        return fail(PlacementFailure::trash, trashed.error());
    }
    if (auto moved = ops.moveItem(staged, destination); !moved) {
        dropStaging();
        return fail(PlacementFailure::copy, moved.error());
    }
    return {};
}

namespace {

// A link of a copy: its path inside the copy ("" for a copy that is itself a link) and its target as stored.
struct LinkEntry {
    QByteArray path;
    QByteArray text;
};

void collectLinks(const QByteArray &folder, const QByteArray &relative, std::vector<LinkEntry> &links)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir) {
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        const QByteArray inside = relative.isEmpty() ? name : relative + '/' + name;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat info {};
            type = ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ? DT_UNKNOWN
                   : S_ISLNK(info.st_mode)                                                 ? DT_LNK
                   : S_ISDIR(info.st_mode)                                                 ? DT_DIR
                                                                                           : DT_REG;
        }
        if (type == DT_LNK) {
            if (const auto text = readLinkText(::dirfd(dir), entry->d_name)) {
                links.push_back({inside, *text});
            }
        } else if (type == DT_DIR) {
            collectLinks(folder + '/' + name, inside, links);
        }
    }
    ::closedir(dir);
}

// The links of a copy in byte order of their paths. Links to folders are not entered: their content is not part of
// the copy.
std::vector<LinkEntry> linksIn(const QByteArray &copy)
{
    struct stat info {};
    if (::lstat(copy.constData(), &info) != 0) {
        return {};
    }
    std::vector<LinkEntry> links;
    if (S_ISLNK(info.st_mode)) {
        if (const auto text = readLinkText(AT_FDCWD, copy.constData())) {
            links.push_back({{}, *text});
        }
    } else if (S_ISDIR(info.st_mode)) {
        collectLinks(copy, {}, links);
    }
    std::sort(links.begin(), links.end(), [](const LinkEntry &a, const LinkEntry &b) { return a.path < b.path; });
    return links;
}

// Whether the link at its path inside root leads somewhere, as a walk of that whole path would find: the folder
// holding it is walked once per folder (folders: by its path inside root), then the link's text from there.
bool linkReads(PathWalker &walker, QHash<QByteArray, PathWalker::Answer> &folders, const QByteArray &root,
               const LinkEntry &link)
{
    if (link.path.isEmpty()) {
        return walker.walk(root).reached();
    }
    const QByteArray relative = link.path.left(std::max<qsizetype>(link.path.lastIndexOf('/'), 0));
    auto folder = folders.find(relative);
    if (folder == folders.end()) {
        folder = folders.insert(relative, walker.walk(relative.isEmpty() ? root : root + '/' + relative));
    }
    return folder->reached() && folder->folder && walker.walkLink(folder->place, link.text, folder->follows).reached();
}

QByteArray inside(const QByteArray &root, const QByteArray &relative)
{
    return relative.isEmpty() ? root : root + '/' + relative;
}

} // namespace

struct ComponentCopyRun::Copy {
    QString source;
    QString destination;
    QString staged; // empty once removed or placed
    bool replaceExisting = false;
    std::optional<PlacementError> error;
    bool placed = false;
    // Where the walk meets the destination and the staged copy: folders resolved, own names as they are. Empty
    // when a folder on the way loops.
    QByteArray place;
    QByteArray stagedPlace;

    // A reason in the person's terms: the staged copy named as the destination it becomes.
    QString spoken(const QString &reason) const
    {
        return staged.isEmpty() ? reason : QString(reason).replace(staged, destination);
    }
};

struct ComponentCopyRun::State {
    Trash &trash;
    FileOperations &ops;
    QStringList movedAway;
    std::vector<Copy> copies;
    bool judged = false;

    void removeStaged(Copy &copy)
    {
        if (!copy.staged.isEmpty()) {
            (void)ops.removeItem(copy.staged); // our own staged copy only: a tree this run just made
            copy.staged.clear();
        }
    }
    void refuse(Copy &copy, const QString &reason)
    {
        copy.error = PlacementError{PlacementFailure::copy, copy.spoken(reason)};
        removeStaged(copy);
    }
    std::optional<QString> whyNotReading(PathWalker &walker, PathWalker &sources, const Copy &copy,
                                         const QHash<QByteArray, QString> &trashed) const;
};

// Why the copy, once in its place with the walker's picture of the operation, would not read on its own: the first
// link (in byte order) that led somewhere from the source and leads nowhere from the copy.
std::optional<QString> ComponentCopyRun::State::whyNotReading(PathWalker &walker, PathWalker &sources, const Copy &copy,
                                                              const QHash<QByteArray, QString> &trashed) const
{
    const QByteArray source = QFile::encodeName(QDir::cleanPath(QFileInfo(copy.source).absoluteFilePath()));
    QHash<QByteArray, PathWalker::Answer> sourceFolders, copyFolders;
    for (const LinkEntry &entry : linksIn(copy.stagedPlace)) {
        const QByteArray &link = entry.path;
        if (!linkReads(sources, sourceFolders, source, entry)) {
            continue; // a link already leading nowhere may go on doing so
        }
        if (linkReads(walker, copyFolders, copy.place, entry)) {
            continue;
        }
        const QByteArray path = inside(copy.place, link);
        // Walked again to name the last link of the copy on the way: the one that leaves it for nowhere.
        QByteArray named = link;
        const QByteArray below = copy.place + '/';
        const PathWalker::Answer answer = walker.walk(path, QByteArrayLiteral("/"), [&](const QByteArray &place) {
            if (place == copy.place) {
                named.clear();
            } else if (place.startsWith(below)) {
                named = place.mid(below.size());
            }
        });
        const QString name = named.isEmpty() ? lastPathComponent(copy.destination) : QFile::decodeName(named);
        if (answer.end == PathWalker::End::removed) {
            return QStringLiteral("The link ") + name + QStringLiteral(" leads into ") +
                   trashed.value(answer.place, QFile::decodeName(answer.place)) +
                   QStringLiteral(", which the move sends to the Trash: a copy would lead nowhere");
        }
        // Where it led from the source, which the copy misses.
        const QByteArray fromSource = inside(source, named);
        const QByteArray text = readLinkText(AT_FDCWD, fromSource.constData()).value_or(QByteArray());
        const QByteArray folder = fromSource.left(std::max<qsizetype>(fromSource.lastIndexOf('/'), 0));
        const QString target = QDir::cleanPath(QFile::decodeName(text.startsWith('/') ? text : folder + '/' + text));
        return QStringLiteral("The link ") + name + QStringLiteral(" leads to ") + target +
               QStringLiteral(", which a copy would not reach: a copy would lead nowhere");
    }
    return std::nullopt;
}

ComponentCopyRun::ComponentCopyRun(Trash &trash, const QStringList &movedAway)
    : ComponentCopyRun(trash, movedAway, LocalFileOperations::shared())
{
}

ComponentCopyRun::ComponentCopyRun(Trash &trash, const QStringList &movedAway, FileOperations &ops)
    : m_state(std::make_unique<State>(State{trash, ops, movedAway, {}, false}))
{
    m_state->movedAway.removeAll(QString());
}

ComponentCopyRun::~ComponentCopyRun()
{
    for (Copy &copy : m_state->copies) {
        m_state->removeStaged(copy);
    }
}

int ComponentCopyRun::stage(const QString &source, const QString &destination, bool replaceExisting,
                            const PrepareStagedCopy &prepare)
{
    State &state = *m_state;
    Copy &copy = state.copies.emplace_back();
    copy.source = source;
    copy.destination = destination;
    copy.replaceExisting = replaceExisting;
    const int index = int(state.copies.size()) - 1;
    if (auto content = checkSourceHasContent(source); !content) {
        state.refuse(copy, content.error());
        return index;
    }
    const QString parent = QFileInfo(destination).absolutePath();
    if (auto created = state.ops.createDirectory(parent); !created) {
        state.refuse(copy, created.error());
        return index;
    }
    copy.staged = stagingPathFor(destination, parent);
    if (auto copied = state.ops.copyTree(source, copy.staged); !copied) {
        state.refuse(copy, copied.error());
        return index;
    }
    // Judged in its final shape: prepared first.
    if (prepare) {
        if (auto prepared = prepare(copy.staged); !prepared) {
            state.refuse(copy, prepared.error());
            return index;
        }
    }
    PathWalker walker;
    const std::optional<QByteArray> place =
        walker.placeOf(QFile::encodeName(QDir::cleanPath(QFileInfo(destination).absoluteFilePath())));
    const std::optional<QByteArray> stagedPlace = walker.placeOf(QFile::encodeName(copy.staged));
    if (place && stagedPlace) {
        copy.place = *place;
        copy.stagedPlace = *stagedPlace;
    }
    state.judged = false;
    return index;
}

void ComponentCopyRun::judge()
{
    State &state = *m_state;
    state.judged = true;
    QHash<QByteArray, QString> trashed; // by place, as the person named it
    {
        PathWalker walker;
        for (const QString &path : std::as_const(state.movedAway)) {
            const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
            if (const std::optional<QByteArray> place = walker.placeOf(QFile::encodeName(absolute))) {
                trashed.insert(*place, path);
            }
        }
    }
    const auto waiting = [](const Copy &copy) { return !copy.error && !copy.placed && !copy.place.isEmpty(); };
    PathWalker sources; // the disk as it is: where the links led from the sources
    // Each round pictures the operation with the copies still in it; a refusal changes the picture, so the rest are
    // judged again, until a round refuses none.
    for (bool refused = true; refused;) {
        refused = false;
        PathWalker walker;
        for (const Copy &copy : state.copies) {
            if (waiting(copy)) {
                walker.show(copy.place, copy.stagedPlace);
            }
        }
        for (auto it = trashed.cbegin(); it != trashed.cend(); ++it) {
            walker.remove(it.key());
        }
        std::vector<std::pair<Copy *, QString>> refusals;
        for (Copy &copy : state.copies) {
            if (!waiting(copy)) {
                continue;
            }
            if (std::optional<QString> why = state.whyNotReading(walker, sources, copy, trashed)) {
                refusals.emplace_back(&copy, *why);
            }
        }
        for (auto &[copy, why] : refusals) {
            state.refuse(*copy, why);
            refused = true;
        }
    }
}

std::expected<void, PlacementError> ComponentCopyRun::place(int index)
{
    State &state = *m_state;
    if (!state.judged) {
        judge();
    }
    Copy &copy = state.copies.at(size_t(index));
    if (copy.error) {
        return std::unexpected(*copy.error);
    }
    if (copy.placed) {
        return {};
    }
    auto placed = moveStagedIntoPlace(copy.staged, copy.destination, copy.replaceExisting, state.trash, state.ops);
    if (!placed) {
        copy.error = PlacementError{placed.error().failure, copy.spoken(placed.error().reason)};
        copy.staged.clear(); // moveStagedIntoPlace removed it
        return std::unexpected(*copy.error);
    }
    copy.staged.clear();
    copy.placed = true;
    return {};
}

std::expected<void, PlacementError> placeComponentCopy(const QString &source, const QString &destination,
                                                       bool replaceExisting, Trash &trash,
                                                       const PrepareStagedCopy &prepare, const QString &movedAway)
{
    return placeComponentCopy(source, destination, replaceExisting, trash, prepare, LocalFileOperations::shared(),
                              movedAway);
}

std::expected<void, PlacementError> placeComponentCopy(const QString &source, const QString &destination,
                                                       bool replaceExisting, Trash &trash,
                                                       const PrepareStagedCopy &prepare, FileOperations &ops,
                                                       const QString &movedAway)
{
    ComponentCopyRun run(trash, {movedAway}, ops);
    return run.place(run.stage(source, destination, replaceExisting, prepare));
}

std::expected<void, QString> canonicalizeSkillEntryFile(const QString &folder)
{
    const QString canonical = QStringLiteral("SKILL.md");
    QDir dir(folder);
    const QFileInfo info(folder);
    if (info.isSymLink()) {
        return {};
    }
    if (!info.isDir()) {
        return std::unexpected(QStringLiteral("Cannot list ") + folder);
    }
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    auto found = std::find(names.begin(), names.end(), canonical);
    if (found == names.end()) {
        found =
            std::find_if(names.begin(), names.end(), [](const QString &name) { return name.toLower() == u"skill.md"; });
    }
    if (found == names.end()) {
        return {};
    }
    if (*found == canonical) {
        return {};
    }
    const QString temporary = QStringLiteral(".SKILL.md.tmp-.") + newUuidText();
    if (auto moved = LocalFileOperations::shared().moveItem(dir.filePath(*found), dir.filePath(temporary)); !moved) {
        return moved;
    }
    return LocalFileOperations::shared().moveItem(dir.filePath(temporary), dir.filePath(canonical));
}

PrepareStagedCopy stagedCopyPreparation(ToolCategory category)
{
    if (category != ToolCategory::skill) {
        return {};
    }
    return [](const QString &staged) { return canonicalizeSkillEntryFile(staged); };
}

} // namespace mivolk
