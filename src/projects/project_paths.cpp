/*
 * Resolves paths through symbolic links component by component, as the kernel does. It can work
 * over an altered picture of the file system, in which chosen places show other content, appear as
 * links, absent or as empty folders, or are marked removed. PathWalker caches each place it looks
 * up, each link's end and each link text's end, and every call that changes the picture clears
 * those caches. Owner numbers of shown places touched by a walk are collected into the set given
 * to record(), also when the walk reuses a cached link end. The free functions use a fresh walker
 * with nothing shown to build canonical project paths and link-aware containment checks.
 */
#include "projects/project_paths.h"

#include "base/path_utils.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <cerrno>
#include <climits>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mivolk {

namespace {

// As the kernel's limit on links followed in one walk.
constexpr int kMaxLinkFollows = 40;

} // namespace

// Appends one name with a single separator: "/" and "a" give "/a", "/x" and "a" give "/x/a"; a
// folder that already ends in a slash gets no second one.
QByteArray joinBytes(const QByteArray &folder, QByteArrayView name)
{
    QByteArray joined = folder;
    if (!joined.endsWith('/')) {
        joined += '/';
    }
    joined += name;
    return joined;
}

// Lexical parent: "/a/b" gives "/a", while "/a", "/" and a text with no slash all give "/", so
// ".." at the root stays at the root.
QByteArray parentOf(const QByteArray &place)
{
    const qsizetype slash = place.lastIndexOf('/');
    return slash <= 0 ? QByteArrayLiteral("/") : place.left(slash);
}

std::expected<QByteArray, int> readLinkText(int folder, const char *path)
{
    char text[PATH_MAX];
    const ssize_t length = ::readlinkat(folder, path, text, sizeof text);
    if (length < 0) {
        return std::unexpected(errno);
    }
    // readlinkat neither terminates the text nor reports a cut, so a length that fills the whole
    // buffer is taken as truncated.
    if (size_t(length) >= sizeof text) {
        return std::unexpected(ENAMETOOLONG); // the text was cut short
    }
    return QByteArray(text, length);
}

// Applies only the leading "." and ".." parts of a relative link text to the link's folder: in
// "/a/b", "../c/d" gives "/a/c/d" and "../.." gives "/"; any ".." after the first ordinary part
// stays in the result as written.
QByteArray absoluteLinkText(const QByteArray &folder, const QByteArray &text)
{
    if (text.startsWith('/')) {
        return text;
    }
    QByteArray base = folder;
    qsizetype next = 0;
    while (next < text.size()) {
        qsizetype end = text.indexOf('/', next);
        if (end < 0) {
            end = text.size();
        }
        const QByteArrayView part = QByteArrayView(text).sliced(next, end - next);
        if (part == "..") {
            base = parentOf(base);
        } else if (part != "." && !part.isEmpty()) {
            break;
        }
        next = end + 1;
    }
    return next < text.size() ? joinBytes(base, QByteArrayView(text).sliced(next)) : base;
}

// What one place turned out to be, cached until the picture changes; owner comes from the place's
// own overlay or from the nearest shown ancestor it is reached through, and is -1 when there is
// none.
struct PathWalker::Node {
    enum class Kind : quint8 { absent, removed, folder, link, other, failed };
    Kind kind = Kind::absent;
    int error = 0;
    int owner = -1;                                     // of the shown place it lies in
    QByteArray physical;                                // where the place is looked up; empty: in a shown folder
    std::optional<std::expected<QByteArray, int>> text; // a link's target, read once
};

struct PathWalker::LinkEnd {
    Answer answer;
    int follows = 0;   // the links followed to get there, this one included
    QList<int> owners; // of the shown places met on the way
};

namespace {

// How a shown place appears: content keeps the place but looks its contents up at another physical
// place, while link, nothing and folder replace it outright, so nothing physical lies below it.
struct Overlay {
    enum class Kind : quint8 { content, link, nothing, folder };
    Kind kind = Kind::content;
    QByteArray data; // content: where it is looked up; link: its text
    int owner = -1;
};

} // namespace

struct PathWalker::State {
    // Node-based, so that a node stays where it is while others are added.
    std::unordered_map<QByteArray, Node, ByteHash> nodes;
    std::unordered_map<QByteArray, LinkEnd, ByteHash> links;
    // Where a link's text leads from a folder, by the text (absolute) or the folder, a NUL and the text (relative):
    // many links of one copy share a target.
    std::unordered_map<QByteArray, LinkEnd, ByteHash> texts;
    QHash<QByteArray, Overlay> shown;
    QSet<QByteArray> removed;
    // Set by record(); while it is set, each owner met in a lookup is added to it.
    QSet<int> *recording = nullptr;

    void note(int owner)
    {
        if (owner >= 0 && recording) {
            recording->insert(owner);
        }
    }
    void noteAll(const QList<int> &owners)
    {
        for (const int owner : owners) {
            note(owner);
        }
    }
    // What was looked up reflects the picture it was looked up in.
    void forget()
    {
        nodes.clear();
        links.clear();
        texts.clear();
    }
    void overlay(const QByteArray &place, Overlay overlay)
    {
        shown.insert(place, std::move(overlay));
        forget();
    }
};

PathWalker::PathWalker() : m_state(std::make_unique<State>()) {}

PathWalker::~PathWalker() = default;

void PathWalker::show(const QByteArray &place, const QByteArray &content, int owner)
{
    m_state->overlay(place, {Overlay::Kind::content, content, owner});
}

void PathWalker::showLink(const QByteArray &place, const QByteArray &text, int owner)
{
    m_state->overlay(place, {Overlay::Kind::link, text, owner});
}

void PathWalker::showNothing(const QByteArray &place, int owner)
{
    m_state->overlay(place, {Overlay::Kind::nothing, {}, owner});
}

void PathWalker::showFolder(const QByteArray &place)
{
    m_state->overlay(place, {Overlay::Kind::folder, {}, -1});
}

// Cached lookups are dropped only when an overlay was actually taken away.
void PathWalker::unshow(const QByteArray &place)
{
    if (m_state->shown.remove(place) > 0) {
        m_state->forget();
    }
}

// A removed place ends any walk that reaches it, whatever is shown or on disk there.
void PathWalker::remove(const QByteArray &place)
{
    m_state->removed.insert(place);
    m_state->forget();
}

// For when the disk itself may have changed: cached lookups are dropped, while overlays and
// removals stay.
void PathWalker::lookAgain()
{
    m_state->forget();
}

// The set is not owned by the walker; it must outlive the recording, and nullptr ends it.
void PathWalker::record(QSet<int> *owners)
{
    m_state->recording = owners;
}

// Finds where a place is physically looked up, carrying the owner of the nearest shown ancestor
// down: after show("/p/x", "/tmp/copy", 3), "/p/x/y" is looked up at "/tmp/copy/y" with owner 3.
// An empty result means nothing physical lies there.
std::pair<QByteArray, int> PathWalker::origin(const QByteArray &place)
{
    if (place == "/") {
        return {place, -1};
    }
    if (const auto shown = m_state->shown.constFind(place); shown != m_state->shown.constEnd()) {
        // Below a link or nothing no walk goes; below a shown folder nothing is there unless shown.
        return {shown->kind == Overlay::Kind::content ? shown->data : QByteArray(), shown->owner};
    }
    const QByteArray parent = parentOf(place);
    const auto known = m_state->nodes.find(parent);
    // A cached parent already knows its physical place, which cuts the recursion short.
    const auto [folder, owner] =
        known != m_state->nodes.end() ? std::pair(known->second.physical, known->second.owner) : origin(parent);
    if (folder.isEmpty()) {
        return {folder, owner};
    }
    return {joinBytes(folder, QByteArrayView(place).sliced(place.lastIndexOf('/') + 1)), owner};
}

const PathWalker::Node &PathWalker::lookup(const QByteArray &place)
{
    // Nodes are handed out by reference; the map keeps them in place only until forget() clears
    // it, so a reference must not be held across a change of the picture.
    if (const auto known = m_state->nodes.find(place); known != m_state->nodes.end()) {
        m_state->note(known->second.owner);
        return known->second;
    }
    Node node;
    const auto overlay = m_state->shown.constFind(place);
    // A removal takes precedence over any overlay at the same place.
    if (m_state->removed.contains(place)) {
        node.kind = Node::Kind::removed;
    } else if (overlay != m_state->shown.constEnd() && overlay->kind != Overlay::Kind::content) {
        node.owner = overlay->owner;
        switch (overlay->kind) {
        case Overlay::Kind::link:
            node.kind = Node::Kind::link;
            node.text = overlay->data;
            break;
        case Overlay::Kind::nothing:
            node.kind = Node::Kind::absent;
            node.error = ENOENT;
            break;
        default:
            node.kind = Node::Kind::folder;
            break;
        }
    } else {
        // lstat rather than stat, so a link is recorded as a link and the walk follows it itself,
        // counting the follow.
        std::tie(node.physical, node.owner) = origin(place);
        struct stat info {};
        if (node.physical.isEmpty()) {
            node.kind = Node::Kind::absent;
            node.error = ENOENT;
        } else if (::lstat(node.physical.constData(), &info) != 0) {
            node.error = errno;
            // Only ENOENT counts as absent; any other error makes the place unreadable in a strict
            // walk.
            node.kind = node.error == ENOENT ? Node::Kind::absent : Node::Kind::failed;
        } else if (S_ISLNK(info.st_mode)) {
            node.kind = Node::Kind::link;
        } else {
            node.kind = S_ISDIR(info.st_mode) ? Node::Kind::folder : Node::Kind::other;
        }
    }
    m_state->note(node.owner);
    return m_state->nodes.emplace(place, std::move(node)).first->second;
}

// Runs the walk with a fresh owner set, so the owners it met can be stored with the cached end;
// they are then added to the caller's set as well, so an enclosing recording misses none.
PathWalker::Answer PathWalker::recorded(QList<int> &owners, const std::function<Answer()> &walk)
{
    // The owners met are kept with what the walk found, for the walks that take it from there later.
    QSet<int> *const outer = m_state->recording;
    QSet<int> met;
    m_state->recording = &met;
    Answer answer = walk();
    m_state->recording = outer;
    owners = met.values();
    m_state->noteAll(owners);
    return answer;
}

// Follows the link at place, which lies in folder, spending one of followsLeft; its text is walked
// from folder with its last part followed too.
PathWalker::Answer PathWalker::follow(const QByteArray &place, const QByteArray &folder, int &followsLeft, bool lenient,
                                      const LinkVisitor *visitor)
{
    if (visitor) {
        (*visitor)(place);
    }
    // A link's end does not depend on how it was reached, only on how many follows are left to get there.
    if (!visitor && !lenient) {
        // Reached only without a visitor, which must see every link, and outside lenient walks,
        // whose ends may rest on parts kept as written.
        if (const auto known = m_state->links.find(place); known != m_state->links.end()) {
            // A cached end that took more follows than are left would loop from here: with 2 left
            // and a stored 3, the answer is ELOOP.
            if (known->second.follows > followsLeft) {
                return {End::loop, place, ELOOP};
            }
            followsLeft -= known->second.follows;
            m_state->noteAll(known->second.owners);
            return known->second.answer;
        }
    }
    if (followsLeft == 0) {
        return {End::loop, place, ELOOP};
    }
    const int before = followsLeft--;
    // walkFrom looked this place up just before calling, so at() finds it.
    Node &node = m_state->nodes.at(place);
    if (!node.text) {
        // A link shown by an overlay already carries its text; only a link on disk is read, at its
        // physical place.
        node.text = readLinkText(AT_FDCWD, node.physical.constData());
    }
    if (!*node.text) {
        return {End::unreadable, place, node.text->error()};
    }
    const QByteArray text = **node.text;
    QList<int> owners;
    Answer answer = recorded(owners, [&] { return walkFrom(folder, text, followsLeft, true, lenient, visitor); });
    // Whether a loop is hit depends on how many follows were left, so loops are not cached.
    if (!lenient && answer.end != End::loop) {
        // follows counts this link and every link inside its target: a link to a link to a folder
        // stores 2.
        m_state->links.emplace(place, LinkEnd{answer, before - followsLeft, std::move(owners)});
    }
    return answer;
}

// Walks path one component at a time from current and returns where it ends; followLast decides
// whether a link in the last part is followed. Lenient walks go on past absent or unreadable
// parts, appending the rest as written, and never fail on a non-folder.
PathWalker::Answer PathWalker::walkFrom(QByteArray current, QByteArrayView path, int &followsLeft, bool followLast,
                                        bool lenient, const LinkVisitor *visitor)
{
    if (path.isEmpty()) {
        return {End::missing, current, ENOENT};
    }
    if (path.front() == '/') {
        current = QByteArrayLiteral("/");
    }
    bool folder = true;
    bool asWritten = false; // lenient, past a part that could not be looked up
    const qsizetype size = path.size();
    for (qsizetype next = 0;;) {
        // Repeated slashes are skipped, so "a//b" walks as "a/b".
        while (next < size && path[next] == '/') {
            ++next;
        }
        if (next >= size) {
            break;
        }
        qsizetype end = next;
        while (end < size && path[end] != '/') {
            ++end;
        }
        const QByteArrayView name = path.sliced(next, end - next);
        next = end;
        const bool mustBeFolder = end < size; // more follows, or a trailing "/"
        if (name == ".") {
            continue;
        }
        if (name == "..") {
            // ".." is applied to where the walk stands; after a link that is the link's end, so it
            // climbs from the target, as the kernel does.
            current = parentOf(current);
            folder = true;
            continue;
        }
        QByteArray place = joinBytes(current, name);
        if (asWritten) {
            current = std::move(place);
            continue;
        }
        const Node &node = lookup(place);
        switch (node.kind) {
        case Node::Kind::absent:
        case Node::Kind::failed:
            if (lenient) {
                asWritten = true;
                current = std::move(place);
                continue;
            }
            return {node.kind == Node::Kind::absent ? End::missing : End::unreadable, place, node.error};
        case Node::Kind::removed:
            return {End::removed, place, ENOENT};
        case Node::Kind::link:
            // A link is followed when more parts come after it, a trailing slash included, or when
            // the last part is to be followed; otherwise it counts as a non-folder.
            if (mustBeFolder || followLast) {
                Answer reached = follow(place, current, followsLeft, lenient, visitor);
                if (!reached.reached()) {
                    return reached;
                }
                current = std::move(reached.place);
                folder = reached.folder;
                break;
            }
            [[fallthrough]];
        case Node::Kind::folder:
        case Node::Kind::other:
            folder = node.kind == Node::Kind::folder;
            current = std::move(place);
            break;
        }
        // In a strict walk, "file/x" or "file/" stops here with ENOTDIR.
        if (mustBeFolder && !folder && !lenient) {
            return {End::notFolder, current, ENOTDIR};
        }
    }
    // The end is reported as a folder only when every part was actually looked up.
    return {End::reached, current, 0, folder && !asWritten};
}

// follows in the answer counts every link followed on the way.
PathWalker::Answer PathWalker::walk(const QByteArray &path, const QByteArray &from, const LinkVisitor &visitor)
{
    int followsLeft = kMaxLinkFollows;
    Answer answer = walkFrom(from, path, followsLeft, true, false, visitor ? &visitor : nullptr);
    answer.follows = kMaxLinkFollows - followsLeft;
    return answer;
}

// Resolves a link text as if read from a link in folder after followed earlier follows, this link
// costing one more: with followed 39 and a text naming a plain folder, the answer is reached with
// follows 40; with followed 40 it is a loop at once.
PathWalker::Answer PathWalker::walkLink(const QByteArray &folder, const QByteArray &text, int followed)
{
    int followsLeft = kMaxLinkFollows - followed;
    if (followsLeft <= 0) {
        return {End::loop, folder, ELOOP};
    }
    --followsLeft;
    // An absolute text leads to the same place from any folder; a relative one is keyed with its
    // folder, and the NUL keeps the two parts apart because no path contains one.
    const QByteArray key = text.startsWith('/') ? text : folder + '\0' + text;
    const auto known = m_state->texts.find(key);
    if (known != m_state->texts.end() && known->second.follows > followsLeft) {
        return {End::loop, folder, ELOOP};
    }
    const int before = followsLeft;
    Answer answer;
    if (known != m_state->texts.end()) {
        answer = known->second.answer;
        followsLeft -= known->second.follows;
        m_state->noteAll(known->second.owners);
    } else {
        QList<int> owners;
        answer = recorded(owners, [&] { return walkFrom(folder, text, followsLeft, true, false, nullptr); });
        if (answer.end != End::loop) {
            m_state->texts.emplace(key, LinkEnd{answer, before - followsLeft, std::move(owners)});
        }
    }
    // Counted from the start of the whole chain: the earlier follows, this link and those inside
    // its text.
    answer.follows = kMaxLinkFollows - followsLeft;
    return answer;
}

// Follows links in the parent but leaves the last part unresolved and unchecked: "/a/link/" gives
// the resolved "/a" joined with "link", whether or not it exists. A bare name or a last part of
// ".", ".." or nothing makes it walk the whole path instead.
std::optional<QByteArray> PathWalker::placeOf(const QByteArray &path)
{
    QByteArray trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith('/')) {
        trimmed.chop(1);
    }
    const qsizetype slash = trimmed.lastIndexOf('/');
    const QByteArrayView name = QByteArrayView(trimmed).sliced(slash + 1);
    if (slash < 0 || name.isEmpty() || name == "." || name == "..") {
        const Answer whole = walk(trimmed);
        return whole.reached() ? std::optional(whole.place) : std::nullopt;
    }
    // The parent must be reached and be a folder.
    const Answer folder = walk(slash == 0 ? QByteArrayLiteral("/") : trimmed.left(slash));
    if (!folder.reached() || !folder.folder) {
        return std::nullopt;
    }
    return joinBytes(folder.place, name);
}

// Walks from "/", so a relative path is taken from the root; absent parts are kept as written
// below the last resolved folder. Fails on a loop, an unreadable link, a removed place or an empty
// path.
std::optional<QByteArray> PathWalker::resolveLeniently(const QByteArray &path)
{
    int followsLeft = kMaxLinkFollows;
    const Answer answer = walkFrom(QByteArrayLiteral("/"), path, followsLeft, true, true, nullptr);
    return answer.reached() ? std::optional(answer.place) : std::nullopt;
}

// A lone "/" is kept, and "//" becomes "/".
QString withoutTrailingSlashes(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/'))) {
        trimmed.chop(1);
    }
    return trimmed;
}

// When either side is empty, the other is returned unchanged with no slash added.
QString joinPath(const QString &folder, const QString &name)
{
    if (folder.isEmpty() || name.isEmpty()) {
        return folder + name;
    }
    if (folder.endsWith(QLatin1Char('/'))) {
        return folder + name;
    }
    return folder + QLatin1Char('/') + name;
}

// "/a/b/" gives "b", "/" stays "/", and a text with no slash is returned whole.
QString lastPathComponent(const QString &path)
{
    const QString trimmed = withoutTrailingSlashes(path);
    if (trimmed == QLatin1String("/")) {
        return trimmed;
    }
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

// "a" gives ".", "/a" gives "/", "/a/b/" gives "/a".
QString deletingLastPathComponent(const QString &path)
{
    const QString trimmed = withoutTrailingSlashes(path);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        return QStringLiteral(".");
    }
    if (slash == 0) {
        return QStringLiteral("/");
    }
    return trimmed.left(slash);
}

// A fresh walker on each call: nothing is shown and nothing is cached from earlier calls, so the
// disk is read as it stands. Relative paths are taken from the current directory.
std::optional<QString> resolveSymlinks(const QString &path)
{
    const QString absolute = path.startsWith(QLatin1Char('/')) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    PathWalker walker;
    const std::optional<QByteArray> resolved = walker.resolveLeniently(QFile::encodeName(absolute));
    return resolved ? std::optional(QFile::decodeName(*resolved)) : std::nullopt;
}

QString canonicalProjectPath(const QString &path)
{
    const QString expanded = expandTilde(path);
    // After a loop or an unreadable link on the way, it falls back to the absolute, standardized
    // path without links resolved.
    if (std::optional<QString> resolved = resolveSymlinks(expanded)) {
        return *resolved;
    }
    return standardizedPath(QDir(expanded).absolutePath());
}

bool isContainedAfterResolvingLinks(const QString &target, const QString &root)
{
    if (!isPathInsideRoot(target, root)) {
        return false;
    }
    const QString standardTarget = standardizedPath(target);
    const QString standardRoot = standardizedPath(root);
    // Equal paths count as contained without touching the disk.
    if (standardTarget == standardRoot) {
        return true;
    }
    const std::optional<QString> resolvedRoot = resolveSymlinks(standardRoot);
    if (!resolvedRoot) {
        return false;
    }
    // The walk from the resolved root over the components below it is the walk of the whole path, minus the
    // components already resolved.
    const QString below = standardTarget.mid(standardRoot == QLatin1String("/") ? 1 : standardRoot.size() + 1);
    // With root "/p" and target "/p/a/b/c", below is "a/b/c": "a/b" is resolved under the resolved
    // root while "c" is only appended, so a link in the last part is judged by where it sits, not
    // where it points.
    const qsizetype slash = below.lastIndexOf(QLatin1Char('/'));
    const std::optional<QString> resolvedParent =
        slash < 0 ? resolvedRoot : resolveSymlinks(joinPath(*resolvedRoot, below.left(slash)));
    if (!resolvedParent) {
        return false;
    }
    // If "a" links to "/etc", the parent resolves to "/etc/b", and the target is then not inside
    // the resolved root.
    return isPathInsideRoot(joinPath(*resolvedParent, below.mid(slash + 1)), *resolvedRoot);
}

} // namespace mivolk
