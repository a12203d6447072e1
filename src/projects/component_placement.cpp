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
#include <utility>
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

namespace {

std::unexpected<PlacementError> placementFailed(PlacementFailure failure, const QString &reason)
{
    return std::unexpected(PlacementError{failure, reason});
}

// How a staged item took its destination's place.
enum class Swapped {
    intoFreePlace, // nothing was there
    olderAside,    // swapped with the older version, which now has the staged name
    unsupported,   // the file system has no swap: nothing was done
};

// The first step of moveStagedIntoPlace: staged moved to a free destination, or swapped with the one there when
// replaceExisting. On a failure the staged item is removed and the destination is as it was.
std::expected<Swapped, PlacementError> swapIntoPlace(const QString &staged, const QString &destination,
                                                     bool replaceExisting, FileOperations &ops)
{
    const auto fail = [&](const QString &reason) {
        (void)ops.removeItem(staged); // our own staged copy only: a tree this process just made
        return placementFailed(PlacementFailure::copy, reason);
    };
    if (!ops.exists(destination)) {
        if (auto moved = ops.moveItem(staged, destination); !moved) {
            return fail(moved.error());
        }
        return Swapped::intoFreePlace;
    }
    if (!replaceExisting) {
        return fail(QStringLiteral("Already exists: ") + destination);
    }
    const auto exchanged = ops.exchangeItems(staged, destination);
    if (!exchanged) {
        return fail(exchanged.error());
    }
    return *exchanged == FileOperations::Exchange::exchanged ? Swapped::olderAside : Swapped::unsupported;
}

// The older version swapped out to the staged name goes to the Trash, which lists it under destination. Where the
// Trash refuses, it is swapped back and the new version removed, so that destination is as it was; should even that
// fail, the new version stays in place and the old one under the staging name, for the next start-up to take to the
// Trash.
std::expected<TrashedItem, PlacementError> trashOlderAside(const QString &staged, const QString &destination,
                                                           Trash &trash, FileOperations &ops)
{
    auto trashed = trash.moveToTrash(staged, destination);
    if (trashed) {
        return *trashed;
    }
    if (ops.exchangeItems(staged, destination) == FileOperations::Exchange::exchanged) {
        (void)ops.removeItem(staged);
    }
    return placementFailed(PlacementFailure::trash, trashed.error());
}

} // namespace

std::expected<void, PlacementError> moveStagedIntoPlace(const QString &staged, const QString &destination,
                                                        bool replaceExisting, Trash &trash, FileOperations &ops)
{
    const auto swapped = swapIntoPlace(staged, destination, replaceExisting, ops);
    if (!swapped) {
        return std::unexpected(swapped.error());
    }
    if (*swapped == Swapped::olderAside) {
        if (auto trashed = trashOlderAside(staged, destination, trash, ops); !trashed) {
            return std::unexpected(trashed.error());
        }
    }
    if (*swapped != Swapped::unsupported) {
        return {};
    }
    // Without the swap, the older version goes to the Trash first.
    const auto dropStaging = [&] { (void)ops.removeItem(staged); };
    if (auto trashed = trash.moveToTrash(destination); !trashed) {
        dropStaging();
        return placementFailed(PlacementFailure::trash, trashed.error());
    }
    if (auto moved = ops.moveItem(staged, destination); !moved) {
        dropStaging();
        return placementFailed(PlacementFailure::copy, moved.error());
    }
    return {};
}

namespace {

// A link of a source: its path inside the source ("" for a source that is itself a link) and its target as stored.
using LinkEntry = CopiedLink;

bool byPath(const LinkEntry &a, const LinkEntry &b)
{
    return a.path < b.path;
}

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

// The links of a source: in the order a walk of its folders meets them, which is the order a copy of it makes them
// while the folders stay as they are, and in byte order of their paths.
struct SourceLinks {
    std::vector<LinkEntry> met;
    std::vector<LinkEntry> sorted;
};

// The links of what lies at path: for a link, itself at "". Links to folders are not entered: their content is not
// part of a copy.
SourceLinks linksAt(const QByteArray &path)
{
    SourceLinks links;
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) {
        return links;
    }
    if (S_ISLNK(info.st_mode)) {
        links.met.push_back({{}, readLinkText(AT_FDCWD, path.constData()).value_or(QByteArray())});
    } else if (S_ISDIR(info.st_mode)) {
        collectLinks(path, {}, links.met);
    }
    links.sorted = links.met;
    std::sort(links.sorted.begin(), links.sorted.end(), byPath);
    return links;
}

// The strongly connected sets of a graph of count nodes (edges(node): the nodes it leads to), in the order a depth
// first walk from nodes 0, 1, ... finishes them, so each after every set it leads to; the nodes of a set in
// increasing order. Without recursion: a chain of thousands of nodes is no deeper on the stack than one.
template <typename Edges>
std::vector<std::vector<int>> connectedSets(int count, const Edges &edges)
{
    std::vector<int> number(size_t(count), -1), low(size_t(count), 0);
    std::vector<char> open(size_t(count), 0); // on the stack of a set not yet finished
    std::vector<int> stack;
    std::vector<std::vector<int>> sets;
    struct Frame {
        int node;
        std::vector<int> next;
        size_t at = 0;
    };
    std::vector<Frame> frames;
    int counter = 0;
    const auto enter = [&](int node) {
        number[size_t(node)] = low[size_t(node)] = counter++;
        stack.push_back(node);
        open[size_t(node)] = 1;
        frames.push_back({node, edges(node)});
    };
    for (int start = 0; start < count; ++start) {
        if (number[size_t(start)] >= 0) {
            continue;
        }
        enter(start);
        while (!frames.empty()) {
            Frame &frame = frames.back();
            const int node = frame.node;
            if (frame.at < frame.next.size()) {
                const int next = frame.next[frame.at++];
                if (number[size_t(next)] < 0) {
                    enter(next);
                } else if (open[size_t(next)]) {
                    low[size_t(node)] = std::min(low[size_t(node)], number[size_t(next)]);
                }
                continue;
            }
            frames.pop_back();
            if (!frames.empty()) {
                int &above = low[size_t(frames.back().node)];
                above = std::min(above, low[size_t(node)]);
            }
            if (low[size_t(node)] != number[size_t(node)]) {
                continue;
            }
            std::vector<int> &set = sets.emplace_back();
            int member = -1;
            while (member != node) {
                member = stack.back();
                stack.pop_back();
                open[size_t(member)] = 0;
                set.push_back(member);
            }
            std::sort(set.begin(), set.end());
        }
    }
    return sets;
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
    const SourceLinks *links = nullptr;
    QSet<int> readsThrough; // the copies whose places its links were read through when it was last judged
    bool settled = false;   // place() dealt with it, alone or with its group
    QByteArray shownStaged; // where its staged copy lay when the picture was made to show it

    QByteArray copyPath(const QByteArray &sourcePath) const
    {
        return !entryFrom.isEmpty() && sourcePath == entryFrom ? entryTo : sourcePath;
    }
    // Whether made, the links its copy made (named as in the source), are those it was judged with.
    bool judgedWith(std::vector<LinkEntry> made) const
    {
        if (linkText) {
            return made.size() == 1 && made.front() == LinkEntry{{}, *linkText};
        }
        if (!links) {
            return made.empty();
        }
        if (made == links->met) {
            return true; // made in the order they were met: nothing to sort
        }
        std::sort(made.begin(), made.end(), byPath);
        return made == links->sorted;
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
    std::unordered_map<QByteArray, SourceLinks, ByteHash> sourceLinks; // by source place
    QHash<QByteArray, int> madeFolders;                                // shown folders, by the copies making them
    std::vector<QSet<int>> readers;                                    // by copy: those that read through it
    std::deque<SourceLinks> madeLinks;                                 // the links of staged copies judged again
    std::vector<int> groupOf;                                          // by copy: its group in groups, or -1
    std::vector<std::vector<int>> groups; // copies that lead into each other, placed together

    void show(int index);
    void leave(Copy &copy);
    std::optional<QString> whyNotReading(int index);
    void fail(Copy &copy, const PlacementError &error)
    {
        copy.error = error;
        leave(copy);
    }
    void refuse(Copy &copy, const QString &reason) { fail(copy, PlacementError{PlacementFailure::copy, reason}); }
    QString target(const Copy &copy, const QByteArray &named);
    void findGroups();
    std::expected<QString, PlacementError> stage(int index);
    std::optional<QString> judgeStaged(int index, const QString &staged, SourceLinks links);
    void settlePlaced(int index);
    void placeAlone(int index);
    struct Placing;
    bool takeBack(const Copy &copy, Placing &placing);
    void placeTogether(const std::vector<int> &members);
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
    const std::vector<LinkEntry> &links = copy.linkText ? itself : copy.links->sorted;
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
            known = state.sourceLinks.emplace(copy.sourcePlace, linksAt(copy.sourcePlace)).first;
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
    state.findGroups();
}

// Copies that lead into each other, each reading through another of them and so round to itself, are one group.
void ComponentCopyRun::State::findGroups()
{
    const auto waits = [&](int index) {
        const Copy &copy = copies[size_t(index)];
        return !copy.left && !copy.placed && !copy.settled && !copy.place.isEmpty();
    };
    groupOf.assign(copies.size(), -1);
    groups.clear();
    const auto sets = connectedSets(int(copies.size()), [&](int index) {
        std::vector<int> through;
        if (waits(index)) {
            for (const int other : std::as_const(copies[size_t(index)].readsThrough)) {
                if (waits(other)) {
                    through.push_back(other);
                }
            }
            std::sort(through.begin(), through.end());
        }
        return through;
    });
    for (const std::vector<int> &set : sets) {
        if (set.size() > 1) {
            for (const int member : set) {
                groupOf[size_t(member)] = int(groups.size());
            }
            groups.push_back(set);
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
    // Depth first: what a step reads through before it; the steps of a group (they read through each other) side by
    // side.
    std::vector<int> ordered;
    for (const std::vector<int> &set : connectedSets(int(steps.size()), before)) {
        ordered.insert(ordered.end(), set.begin(), set.end());
    }
    return ordered;
}

std::expected<void, PlacementError> ComponentCopyRun::place(int index)
{
    State &state = *m_state;
    if (!state.judged) {
        judge();
    }
    const Copy &copy = state.copies.at(size_t(index));
    if (!copy.error && !copy.placed && !copy.settled) {
        const int group = size_t(index) < state.groupOf.size() ? state.groupOf[size_t(index)] : -1;
        if (group >= 0) {
            state.placeTogether(state.groups[size_t(group)]);
        } else {
            state.placeAlone(index);
        }
    }
    if (copy.error) {
        return std::unexpected(*copy.error);
    }
    return {};
}

bool ComponentCopyRun::dealtWith(int index) const
{
    return m_state->copies.at(size_t(index)).settled;
}

// The staged copy of copy number index beside its destination, in its final shape, judged again where it was not
// made as it was judged.
std::expected<QString, PlacementError> ComponentCopyRun::State::stage(int index)
{
    Copy &copy = copies[size_t(index)];
    const auto refused = [](const QString &reason) { return placementFailed(PlacementFailure::copy, reason); };
    // What it read through may have left the picture since it was judged.
    if (std::any_of(copy.readsThrough.cbegin(), copy.readsThrough.cend(),
                    [&](int other) { return copies[size_t(other)].left; })) {
        if (const std::optional<QString> why = whyNotReading(index)) {
            return refused(*why);
        }
    }
    const QString parent = QFileInfo(copy.destination).absolutePath();
    if (auto created = ops.createDirectory(parent); !created) {
        return refused(created.error());
    }
    const QString staged = stagingPathFor(copy.destination, parent);
    // A reason in the person's terms: the staged copy named as the destination it becomes.
    const auto spoken = [&](const QString &reason) { return QString(reason).replace(staged, copy.destination); };
    const auto dropped = [&](const QString &reason) {
        (void)ops.removeItem(staged); // our own staged copy only: a tree this run just made
        return refused(spoken(reason));
    };
    std::vector<LinkEntry> made;
    if (auto copied = ops.copyTree(copy.source, staged, &made); !copied) {
        return ops.exists(staged) ? dropped(copied.error()) : refused(spoken(copied.error()));
    }
    // Placed only as it was judged: where its source changed since (other link texts, other entries that are links),
    // what was copied is judged, in its final shape.
    const bool asJudged = copy.place.isEmpty() || copy.judgedWith(std::move(made));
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
    if (!asJudged) {
        if (const std::optional<QString> why = judgeStaged(index, staged, linksAt(QFile::encodeName(staged)))) {
            return dropped(*why);
        }
    }
    return staged;
}

std::optional<QString> ComponentCopyRun::State::judgeStaged(int index, const QString &staged, SourceLinks links)
{
    Copy &copy = copies[size_t(index)];
    // The picture shows the staged copy, in its final shape already, at its place.
    if (!copy.entryFrom.isEmpty()) {
        picture.unshow(copy.place + '/' + copy.entryTo);
        picture.unshow(copy.place + '/' + copy.entryFrom);
        copy.entryFrom.clear();
        copy.entryTo.clear();
    }
    const SourceLinks &made = madeLinks.emplace_back(std::move(links));
    if (made.sorted.size() == 1 && made.sorted.front().path.isEmpty()) {
        copy.linkText = made.sorted.front().text;
        copy.links = nullptr;
        picture.showLink(copy.place, *copy.linkText, index);
    } else {
        copy.linkText.reset();
        copy.links = &made;
        copy.shownStaged = QFile::encodeName(staged);
        picture.show(copy.place, copy.shownStaged, index);
    }
    // The sources changed since they were looked at.
    disk.lookAgain();
    return whyNotReading(index);
}

void ComponentCopyRun::State::settlePlaced(int index)
{
    Copy &copy = copies[size_t(index)];
    copy.placed = true;
    // Shown as its staged copy, which is now in its place.
    if (!copy.shownStaged.isEmpty()) {
        picture.show(copy.place, copy.place, index);
        copy.shownStaged.clear();
    }
}

void ComponentCopyRun::State::placeAlone(int index)
{
    Copy &copy = copies[size_t(index)];
    copy.settled = true;
    const auto staged = stage(index);
    if (!staged) {
        fail(copy, staged.error());
        return;
    }
    if (auto placed = moveStagedIntoPlace(*staged, copy.destination, copy.replaceExisting, trash, ops); !placed) {
        // Named as the destination; moveStagedIntoPlace removed the staged copy.
        fail(copy, {placed.error().failure, QString(placed.error().reason).replace(*staged, copy.destination)});
        return;
    }
    settlePlaced(index);
}

// A copy of a group on its way into its place.
struct ComponentCopyRun::State::Placing {
    QString staged; // its staged copy; once swapped into place, its older version (olderAside, until trashed)
    bool inPlace = false;
    Swapped swapped = Swapped::intoFreePlace;
    std::optional<TrashedItem> older; // its older version, in the Trash
};

// Takes a copy of a group out of its place again, leaving the place as it was: a new copy removed, an older version
// swapped back or put back from the Trash. False where that cannot be done: the copy then stays in its place.
bool ComponentCopyRun::State::takeBack(const Copy &copy, Placing &placing)
{
    const QString &destination = copy.destination;
    if (placing.swapped == Swapped::olderAside && !placing.older) {
        if (ops.exchangeItems(placing.staged, destination) != FileOperations::Exchange::exchanged) {
            return false;
        }
        (void)ops.removeItem(placing.staged); // the new copy, made by this run
        return true;
    }
    // The new copy goes aside first, so that a kill never leaves its place half removed.
    const QString aside = stagingPathFor(destination);
    if (!ops.moveItem(destination, aside)) {
        return false;
    }
    if (placing.older && !trash.putBack(*placing.older, destination)) {
        (void)ops.moveItem(aside, destination);
        return false;
    }
    (void)ops.removeItem(aside);
    return true;
}

// Copies that lead into each other: all staged, each as it was judged, then moved into place back to back, the older
// versions kept under the staged names until all are in place and then sent to the Trash. Where one cannot be placed,
// those in place are taken back and every one is refused.
void ComponentCopyRun::State::placeTogether(const std::vector<int> &members)
{
    const size_t count = members.size();
    std::vector<Placing> placing(count);
    const auto copyOf = [&](size_t at) -> Copy & { return copies[size_t(members[at])]; };
    for (size_t at = 0; at < count; ++at) {
        copyOf(at).settled = true;
    }
    const auto refuseAll = [&](size_t failed, const PlacementError &error) {
        const QString reason = QStringLiteral("It leads into ") + copyOf(failed).destination +
                               QStringLiteral(", which leads back into it and could not be placed");
        for (size_t at = count; at-- > 0;) {
            Placing &one = placing[at];
            Copy &copy = copyOf(at);
            if (one.inPlace && !takeBack(copy, one)) {
                if (one.swapped == Swapped::olderAside && !one.older) {
                    (void)trash.moveToTrash(one.staged, copy.destination); // else the next start-up takes it
                }
                settlePlaced(members[at]);
                continue;
            }
            if (!one.inPlace && !one.staged.isEmpty()) {
                (void)ops.removeItem(one.staged); // our own staged copy only
            }
            fail(copy, at == failed ? error : PlacementError{PlacementFailure::copy, reason});
        }
    };
    for (size_t at = 0; at < count; ++at) {
        auto staged = stage(members[at]);
        if (!staged) {
            refuseAll(at, staged.error());
            return;
        }
        placing[at].staged = *staged;
    }
    for (size_t at = 0; at < count; ++at) {
        Placing &one = placing[at];
        const Copy &copy = copyOf(at);
        const QString staged = std::exchange(one.staged, {});
        auto swapped = swapIntoPlace(staged, copy.destination, copy.replaceExisting, ops);
        if (swapped && *swapped == Swapped::unsupported) {
            // Without the swap the older version goes to the Trash first, and back should the new one not follow.
            auto trashed = trash.moveToTrash(copy.destination, copy.destination);
            if (!trashed) {
                (void)ops.removeItem(staged);
                swapped = placementFailed(PlacementFailure::trash, trashed.error());
            } else if (auto moved = ops.moveItem(staged, copy.destination); !moved) {
                (void)ops.removeItem(staged);
                (void)trash.putBack(*trashed, copy.destination);
                swapped = placementFailed(PlacementFailure::copy, moved.error());
            } else {
                one.older = *trashed;
            }
        }
        if (!swapped) {
            refuseAll(at, {swapped.error().failure, swapped.error().reason.replace(staged, copy.destination)});
            return;
        }
        one.swapped = *swapped;
        one.inPlace = true;
        if (one.swapped == Swapped::olderAside) {
            one.staged = staged;
        }
    }
    for (size_t at = 0; at < count; ++at) {
        Placing &one = placing[at];
        if (one.swapped != Swapped::olderAside) {
            continue;
        }
        const Copy &copy = copyOf(at);
        auto trashed = trashOlderAside(one.staged, copy.destination, trash, ops);
        if (!trashed) {
            const QString staged = std::exchange(one, {}).staged; // swapped back: its place is as it was
            refuseAll(at, {trashed.error().failure, trashed.error().reason.replace(staged, copy.destination)});
            return;
        }
        one.older = *trashed;
    }
    for (const int member : members) {
        settlePlaced(member);
    }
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
