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

#include <QtCore/QScopeGuard>

#include <algorithm>
#include <deque>
#include <unordered_map>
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

// A link of a source: its path inside the source ("" for a source that is itself a link) and its target as stored.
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

// The links of a source folder in byte order of their paths. Links to folders are not entered: their content is not
// part of a copy.
std::vector<LinkEntry> linksInFolder(const QByteArray &folder)
{
    std::vector<LinkEntry> links;
    collectLinks(folder, {}, links);
    std::sort(links.begin(), links.end(), [](const LinkEntry &a, const LinkEntry &b) { return a.path < b.path; });
    return links;
}

QByteArray inside(const QByteArray &root, const QByteArray &relative)
{
    return relative.isEmpty() ? root : root + '/' + relative;
}

// Whether the link at its path inside root leads somewhere, as a walk of that whole path would find: the folder
// holding it is walked once per folder (folders: by its path inside root), then the link's text from there.
bool linkReads(PathWalker &walker, QHash<QByteArray, PathWalker::Answer> &folders, const QByteArray &root,
               const QByteArray &path, const QByteArray &text)
{
    if (path.isEmpty()) {
        return walker.walk(root).reached();
    }
    const QByteArray relative = path.left(std::max<qsizetype>(path.lastIndexOf('/'), 0));
    auto folder = folders.find(relative);
    if (folder == folders.end()) {
        folder = folders.insert(relative, walker.walk(inside(root, relative)));
    }
    return folder->reached() && folder->folder && walker.walkLink(folder->place, text, folder->follows).reached();
}

std::expected<void, QString> canonicalizeEntryFile(const QString &folder, const QString &entryFile);

QByteArray absolutePlace(const QString &path)
{
    return QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

} // namespace

struct ComponentCopyRun::Copy {
    QString source;
    QString destination;
    bool replaceExisting = false;
    PrepareStagedCopy prepare;
    std::optional<PlacementError> error;
    bool placed = false;
    bool left = false; // out of the picture: refused, failed, or never to be placed
    // Where the walk meets the source and the destination: folders resolved, own names as they are. place is empty
    // when the destination's folders cannot be walked: such a copy is not judged, and its placement says why.
    QByteArray sourcePlace;
    QByteArray place;
    QList<QByteArray> folders; // the folders the placement makes on the way to place, that the picture shows
    // The final shape: the entry file's name in the source and in the copy; for a copy that is itself a link, the
    // text it holds.
    QByteArray entryFrom;
    QByteArray entryTo;
    std::optional<QByteArray> linkText;
    const std::vector<LinkEntry> *links = nullptr;
    QSet<int> readsThrough; // the copies whose places its links were read through when it was last judged

    QByteArray copyPath(const QByteArray &sourcePath) const
    {
        return !entryFrom.isEmpty() && sourcePath == entryFrom ? entryTo : sourcePath;
    }
    QByteArray sourcePath(const QByteArray &copyPath) const
    {
        return !entryFrom.isEmpty() && copyPath == entryTo ? entryFrom : copyPath;
    }
};

struct ComponentCopyRun::State {
    State(Trash &trash, FileOperations &ops) : trash(trash), ops(ops) {}

    Trash &trash;
    FileOperations &ops;
    std::vector<Copy> copies;
    bool judged = false;
    PathWalker disk;                    // the disk as it is: where the sources' links lead, where the copies go
    PathWalker picture;                 // the disk as the operation leaves it
    QHash<QByteArray, QString> trashed; // by place, as the person named it
    std::unordered_map<QByteArray, std::vector<LinkEntry>, ByteHash> sourceLinks; // by source place
    QHash<QByteArray, int> madeFolders; // shown folders, by the copies making them
    std::vector<QSet<int>> readers;     // by copy: those that read through it

    void show(int index);
    void leave(Copy &copy);
    std::optional<QString> whyNotReading(int index);
    void refuse(Copy &copy, const QString &reason)
    {
        copy.error = PlacementError{PlacementFailure::copy, reason};
        leave(copy);
    }
    QString target(const Copy &copy, const QByteArray &named);
};

void ComponentCopyRun::State::show(int index)
{
    const Copy &copy = copies[size_t(index)];
    if (copy.linkText) {
        picture.showLink(copy.place, *copy.linkText, index);
    } else {
        picture.show(copy.place, copy.sourcePlace, index);
        if (!copy.entryFrom.isEmpty()) {
            picture.show(copy.place + '/' + copy.entryTo, copy.sourcePlace + '/' + copy.entryFrom, index);
            picture.showNothing(copy.place + '/' + copy.entryFrom, index);
        }
    }
    for (const QByteArray &folder : copy.folders) {
        if (madeFolders[folder]++ == 0) {
            picture.showFolder(folder);
        }
    }
}

void ComponentCopyRun::State::leave(Copy &copy)
{
    if (copy.left) {
        return;
    }
    copy.left = true;
    if (copy.place.isEmpty()) {
        return;
    }
    picture.unshow(copy.place);
    if (!copy.entryFrom.isEmpty()) {
        picture.unshow(copy.place + '/' + copy.entryTo);
        picture.unshow(copy.place + '/' + copy.entryFrom);
    }
    for (const QByteArray &folder : copy.folders) {
        if (--madeFolders[folder] == 0) {
            picture.unshow(folder);
        }
    }
}

// Where the link of the copy at named (a path inside the copy, "" for the copy itself) leads from the source, as
// the kernel reads it.
QString ComponentCopyRun::State::target(const Copy &copy, const QByteArray &named)
{
    const QByteArray link = inside(copy.sourcePlace, copy.sourcePath(named));
    const QByteArray text = readLinkText(AT_FDCWD, link.constData()).value_or(QByteArray());
    const QByteArray written = absoluteLinkText(parentOf(link), text);
    return QFile::decodeName(disk.placeOf(written).value_or(written));
}

// Why the copy, in its place in the picture, would not read on its own: the first link (in byte order) that led
// somewhere from the source and leads nowhere from the copy. Notes the copies read through on the way.
std::optional<QString> ComponentCopyRun::State::whyNotReading(int index)
{
    Copy &copy = copies[size_t(index)];
    for (const int other : std::as_const(copy.readsThrough)) {
        readers[size_t(other)].remove(index);
    }
    QSet<int> met;
    picture.record(&met);
    const auto done = qScopeGuard([&] {
        picture.record(nullptr);
        met.remove(index);
        copy.readsThrough = met;
        for (const int other : std::as_const(met)) {
            readers[size_t(other)].insert(index);
        }
    });
    QHash<QByteArray, PathWalker::Answer> sourceFolders, copyFolders;
    if (!copy.linkText && !copy.links) {
        return std::nullopt; // a file: nothing in it leads anywhere
    }
    // A copy that is a link is one link, at "": its source's walk follows the source's own text.
    const std::vector<LinkEntry> itself{{{}, copy.linkText.value_or(QByteArray())}};
    const std::vector<LinkEntry> &links = copy.linkText ? itself : *copy.links;
    for (const LinkEntry &entry : links) {
        if (!linkReads(disk, sourceFolders, copy.sourcePlace, entry.path, entry.text)) {
            continue; // a link already leading nowhere may go on doing so
        }
        const QByteArray path = copy.copyPath(entry.path);
        if (linkReads(picture, copyFolders, copy.place, path, entry.text)) {
            continue;
        }
        // Walked again to name the last link of the copy on the way: the one that leaves it for nowhere.
        QByteArray named = path;
        const QByteArray below = copy.place + '/';
        const PathWalker::Answer answer =
            picture.walk(inside(copy.place, path), QByteArrayLiteral("/"), [&](const QByteArray &place) {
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
        return QStringLiteral("The link ") + name + QStringLiteral(" leads to ") + target(copy, named) +
               QStringLiteral(", which a copy would not reach: a copy would lead nowhere");
    }
    return std::nullopt;
}

ComponentCopyRun::ComponentCopyRun(Trash &trash, const QStringList &movedAway)
    : ComponentCopyRun(trash, movedAway, LocalFileOperations::shared())
{
}

ComponentCopyRun::ComponentCopyRun(Trash &trash, const QStringList &movedAway, FileOperations &ops)
    : m_state(std::make_unique<State>(trash, ops))
{
    State &state = *m_state;
    for (const QString &path : movedAway) {
        if (path.isEmpty()) {
            continue;
        }
        if (const std::optional<QByteArray> place = state.disk.placeOf(absolutePlace(path))) {
            state.trashed.insert(*place, path);
            state.picture.remove(*place);
        }
    }
}

ComponentCopyRun::~ComponentCopyRun() = default;

int ComponentCopyRun::add(const QString &source, const QString &destination, bool replaceExisting,
                          const PrepareStagedCopy &prepare)
{
    State &state = *m_state;
    const int index = int(state.copies.size());
    Copy &copy = state.copies.emplace_back();
    state.readers.emplace_back();
    copy.source = source;
    copy.destination = destination;
    copy.replaceExisting = replaceExisting;
    copy.prepare = prepare;
    if (auto content = checkSourceHasContent(source); !content) {
        state.refuse(copy, content.error());
        return index;
    }
    // The destination's place: its folder walked as far as it is there, the folders the placement makes after.
    const QByteArray destinationPath = absolutePlace(destination);
    QByteArray folder = parentOf(destinationPath);
    QByteArrayList missing;
    PathWalker::Answer reached = state.disk.walk(folder);
    while (reached.end == PathWalker::End::missing && folder != "/") {
        missing.prepend(folder.mid(folder.lastIndexOf('/') + 1));
        folder = parentOf(folder);
        reached = state.disk.walk(folder);
    }
    struct stat info {};
    const std::optional<QByteArray> sourcePlace = state.disk.placeOf(absolutePlace(source));
    // Only folders that are not there at all are made: one behind a dangling link is not.
    if (!reached.reached() || !reached.folder || !sourcePlace ||
        (!missing.isEmpty() && ::lstat(joinBytes(reached.place, missing.constFirst()).constData(), &info) == 0)) {
        return index; // placed without a judgement: its placement fails with the system's reason
    }
    copy.sourcePlace = *sourcePlace;
    QByteArray made = reached.place;
    for (const QByteArray &name : std::as_const(missing)) {
        made = joinBytes(made, name);
        copy.folders.append(made);
    }
    copy.place = joinBytes(made, destinationPath.mid(destinationPath.lastIndexOf('/') + 1));

    if (::lstat(copy.sourcePlace.constData(), &info) != 0) {
        return index; // gone since: its placement says so
    }
    if (S_ISLNK(info.st_mode)) {
        // A copy of a link holds its text made absolute (see copyFileTree).
        const QByteArray text = readLinkText(AT_FDCWD, copy.sourcePlace.constData()).value_or(QByteArray());
        copy.linkText = absoluteLinkText(parentOf(copy.sourcePlace), text);
    } else if (S_ISDIR(info.st_mode)) {
        auto known = state.sourceLinks.find(copy.sourcePlace);
        if (known == state.sourceLinks.end()) {
            known = state.sourceLinks.emplace(copy.sourcePlace, linksInFolder(copy.sourcePlace)).first;
        }
        copy.links = &known->second;
        if (!prepare.entryFile.isEmpty()) {
            if (const std::optional<QByteArray> renamed = entryFileToRename(copy.sourcePlace, prepare.entryFile)) {
                copy.entryFrom = *renamed;
                copy.entryTo = QFile::encodeName(prepare.entryFile);
            }
        }
    }
    state.show(index);
    state.judged = false;
    return index;
}

void ComponentCopyRun::judge()
{
    State &state = *m_state;
    state.judged = true;
    // A refusal takes a copy out of the picture: those that read through it are judged again, until none is refused.
    std::deque<int> waiting;
    std::vector<char> queued(state.copies.size(), 0);
    for (size_t index = 0; index < state.copies.size(); ++index) {
        const Copy &copy = state.copies[index];
        if (!copy.left && !copy.placed && !copy.place.isEmpty()) {
            waiting.push_back(int(index));
            queued[index] = 1;
        }
    }
    while (!waiting.empty()) {
        const int index = waiting.front();
        waiting.pop_front();
        queued[size_t(index)] = 0;
        Copy &copy = state.copies[size_t(index)];
        if (copy.left) {
            continue;
        }
        const std::optional<QString> why = state.whyNotReading(index);
        if (!why) {
            continue;
        }
        state.refuse(copy, *why);
        for (const int reader : std::as_const(state.readers[size_t(index)])) {
            if (!state.copies[size_t(reader)].left && !state.copies[size_t(reader)].placed && !queued[size_t(reader)]) {
                waiting.push_back(reader);
                queued[size_t(reader)] = 1;
            }
        }
    }
}

std::vector<int> ComponentCopyRun::order(const std::vector<int> &steps, const std::vector<int> &after)
{
    State &state = *m_state;
    if (!state.judged) {
        judge();
    }
    QHash<int, int> stepOf; // by copy
    for (size_t position = 0; position < steps.size(); ++position) {
        if (steps[position] >= 0) {
            stepOf.insert(steps[position], int(position));
        }
    }
    const auto before = [&](int position) {
        std::vector<int> first;
        if (position < int(after.size()) && after[size_t(position)] >= 0) {
            first.push_back(after[size_t(position)]);
        }
        if (const int copy = steps[size_t(position)]; copy >= 0) {
            QList<int> through = state.copies[size_t(copy)].readsThrough.values();
            std::sort(through.begin(), through.end());
            for (const int other : std::as_const(through)) {
                if (const auto found = stepOf.constFind(other); found != stepOf.constEnd()) {
                    first.push_back(*found);
                }
            }
        }
        return first;
    };
    // Depth first, without recursion: a chain of thousands of copies is no deeper on the stack than one.
    std::vector<int> ordered;
    std::vector<char> seen(steps.size(), 0);
    struct Frame {
        int position;
        std::vector<int> first;
        size_t next = 0;
    };
    for (size_t start = 0; start < steps.size(); ++start) {
        if (seen[start]) {
            continue;
        }
        seen[start] = 1;
        std::vector<Frame> stack{{int(start), before(int(start))}};
        while (!stack.empty()) {
            Frame &frame = stack.back();
            if (frame.next < frame.first.size()) {
                const int next = frame.first[frame.next++];
                if (!seen[size_t(next)]) {
                    seen[size_t(next)] = 1;
                    stack.push_back({next, before(next)});
                }
                continue;
            }
            ordered.push_back(frame.position);
            stack.pop_back();
        }
    }
    return ordered;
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
    const auto fail = [&](PlacementFailure failure, const QString &reason) {
        copy.error = PlacementError{failure, reason};
        state.leave(copy);
        return std::unexpected(*copy.error);
    };
    // What it read through may have left the picture since it was judged.
    if (std::any_of(copy.readsThrough.cbegin(), copy.readsThrough.cend(),
                    [&](int other) { return state.copies[size_t(other)].left; })) {
        if (const std::optional<QString> why = state.whyNotReading(index)) {
            return fail(PlacementFailure::copy, *why);
        }
    }
    const QString parent = QFileInfo(copy.destination).absolutePath();
    if (auto created = state.ops.createDirectory(parent); !created) {
        return fail(PlacementFailure::copy, created.error());
    }
    const QString staged = stagingPathFor(copy.destination, parent);
    // A reason in the person's terms: the staged copy named as the destination it becomes.
    const auto spoken = [&](const QString &reason) { return QString(reason).replace(staged, copy.destination); };
    const auto dropped = [&](const QString &reason) {
        (void)state.ops.removeItem(staged); // our own staged copy only: a tree this run just made
        return fail(PlacementFailure::copy, spoken(reason));
    };
    if (auto copied = state.ops.copyTree(copy.source, staged); !copied) {
        return state.ops.exists(staged) ? dropped(copied.error())
                                        : fail(PlacementFailure::copy, spoken(copied.error()));
    }
    if (!copy.prepare.entryFile.isEmpty()) {
        if (auto named = canonicalizeEntryFile(staged, copy.prepare.entryFile); !named) {
            return dropped(named.error());
        }
    }
    if (copy.prepare.work) {
        if (auto prepared = copy.prepare.work(staged); !prepared) {
            return dropped(prepared.error());
        }
    }
    if (auto placed = moveStagedIntoPlace(staged, copy.destination, copy.replaceExisting, state.trash, state.ops);
        !placed) {
        return fail(placed.error().failure, spoken(placed.error().reason)); // moveStagedIntoPlace removed it
    }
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
    return run.place(run.add(source, destination, replaceExisting, prepare));
}

std::optional<QByteArray> entryFileToRename(const QByteArray &folder, const QString &entryFile)
{
    const QByteArray wanted = QFile::encodeName(entryFile);
    const QByteArray lower = wanted.toLower();
    DIR *dir = ::opendir(folder.constData());
    if (!dir) {
        return std::nullopt;
    }
    std::optional<QByteArray> first;
    bool there = false;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == wanted) {
            there = true;
            break;
        }
        if (name.size() == wanted.size() && name.toLower() == lower && (!first || name < *first)) {
            first = name;
        }
    }
    ::closedir(dir);
    return there ? std::nullopt : first;
}

namespace {

std::expected<void, QString> canonicalizeEntryFile(const QString &folder, const QString &entryFile)
{
    const QFileInfo info(folder);
    if (info.isSymLink()) {
        return {};
    }
    if (!info.isDir()) {
        return std::unexpected(QStringLiteral("Cannot list ") + folder);
    }
    const std::optional<QByteArray> found = entryFileToRename(QFile::encodeName(folder), entryFile);
    if (!found) {
        return {};
    }
    const QDir dir(folder);
    const QString temporary = QLatin1Char('.') + entryFile + QStringLiteral(".tmp-.") + newUuidText();
    if (auto moved =
            LocalFileOperations::shared().moveItem(dir.filePath(QFile::decodeName(*found)), dir.filePath(temporary));
        !moved) {
        return moved;
    }
    return LocalFileOperations::shared().moveItem(dir.filePath(temporary), dir.filePath(entryFile));
}

} // namespace

std::expected<void, QString> canonicalizeSkillEntryFile(const QString &folder)
{
    return canonicalizeEntryFile(folder, QStringLiteral("SKILL.md"));
}

PrepareStagedCopy stagedCopyPreparation(ToolCategory category)
{
    PrepareStagedCopy prepare;
    if (category == ToolCategory::skill) {
        prepare.entryFile = QStringLiteral("SKILL.md");
    }
    return prepare;
}

} // namespace mivolk
