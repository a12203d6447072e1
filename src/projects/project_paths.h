#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace mivolk {

// Text-only path pieces, as used for component paths (no trailing "/" kept, "/" itself stays "/").
// folder + "/" + name; an empty folder or name gives the other unchanged.
QString joinPath(const QString &folder, const QString &name);
// The last component ("/" for "/"); trailing slashes are ignored.
QString lastPathComponent(const QString &path);
// Everything before the last component: "/" for "/x", "." for a bare name.
QString deletingLastPathComponent(const QString &path);
// Trailing slashes removed, but "/" itself kept.
QString withoutTrailingSlashes(const QString &path);

// The absolute, standardized form of path with every symbolic link resolved, dangling links included. Components
// that do not exist are kept as written after the deepest existing folder. A relative path is taken from the
// current folder. nullopt when the links loop.
std::optional<QString> resolveSymlinks(const QString &path);

// The target of the link at path, taken from the folder open as folder (AT_FDCWD: the current folder), exactly as
// stored, or the errno of the failure. Relative to an open folder, the folders above it are not walked again.
std::expected<QByteArray, int> readLinkText(int folder, const char *path);

// name in folder (a path without links, "/" included).
QByteArray joinBytes(const QByteArray &folder, QByteArrayView name);
// The folder of a path without links ("/" for "/" and for "/x").
QByteArray parentOf(const QByteArray &place);
// Paths as bytes, as the key of a standard hashed container.
struct ByteHash {
    size_t operator()(const QByteArray &bytes) const { return qHash(bytes); }
};

// The text of a link that leads where text leads from folder (a folder without links, as PathWalker gives places):
// an absolute text as it is; a relative one after folder, its leading "." and ".." parts taken on folder, where ".."
// climbs as the kernel climbs, since folder holds no links. The rest of the text is kept byte for byte.
QByteArray absoluteLinkText(const QByteArray &folder, const QByteArray &text);

// Paths walked as the kernel walks them: every part must exist when it is walked, a part followed by more must be a
// folder (or lead to one), ".." is taken on the folder reached after links, at most 40 links are followed in one
// walk, and names are bytes. The disk may be seen as an operation is about to leave it: a place can be shown holding
// what another path holds now (the source of a copy), a link of another text, nothing or an empty folder, or taken
// away (what goes to the Trash). Each place is looked up once and each link resolved once per walker while what is
// shown stays, so one walker serves one operation, then is dropped.
class PathWalker {
public:
    enum class End {
        reached,    // the path leads to place
        missing,    // nothing at place (ENOENT)
        removed,    // place is one that the operation takes away (ENOENT once it has)
        notFolder,  // place is not a folder, yet more follows (ENOTDIR)
        loop,       // more links than the kernel follows (ELOOP)
        unreadable, // the system refused to look at place (error)
    };
    struct Answer {
        End end = End::reached;
        QByteArray place;    // reached: what the path names, as a path without links; otherwise where the walk stopped
        int error = 0;       // the errno of the kernel's walk; 0 when reached
        bool folder = false; // reached: place is a folder
        int follows = 0;     // the links followed on the way

        bool reached() const { return end == End::reached; }
        bool operator==(const Answer &) const = default;
    };
    // Called with the place of each link as the walk follows it.
    using LinkVisitor = std::function<void(const QByteArray &place)>;

    PathWalker();
    ~PathWalker();
    PathWalker(const PathWalker &) = delete;
    PathWalker &operator=(const PathWalker &) = delete;

    // From now on place (a path without links) shows what content holds now; below it, what is below content.
    // owner, when not -1, is told to a recorder (see record) whenever a walk meets place or what is below it.
    void show(const QByteArray &place, const QByteArray &content, int owner = -1);
    // From now on place holds a link whose target is text.
    void showLink(const QByteArray &place, const QByteArray &text, int owner = -1);
    // From now on nothing is at place, as if it had never been there.
    void showNothing(const QByteArray &place, int owner = -1);
    // From now on place holds an empty folder.
    void showFolder(const QByteArray &place);
    // Place shows the disk again. Every place and link looked up so far is looked up again.
    void unshow(const QByteArray &place);
    // From now on nothing is at place (a path without links), nor below it: the operation takes it away.
    void remove(const QByteArray &place);
    // Every place and link looked up so far is looked up again: the disk changed since.
    void lookAgain();
    // While owners is set, every walk adds to it the owner of each shown place it meets, also through what an earlier
    // walk found and this one takes from there.
    void record(QSet<int> *owners);

    // Walks path (absolute, or taken from the folder from, a path without links) and follows a link at its end, as
    // stat() or open() would. visitor, when given, sees every link followed.
    Answer walk(const QByteArray &path, const QByteArray &from = QByteArrayLiteral("/"),
                const LinkVisitor &visitor = {});
    // Follows text, the target of a link that lies in folder (a path without links), as the kernel follows the link
    // at the end of a path that reached folder after following followed links: the link itself counts as one more.
    Answer walkLink(const QByteArray &folder, const QByteArray &text, int followed = 0);
    // Where a walk meets path without following its last part (as lstat() would): its folder resolved, its own name
    // as written. nullopt where the folder does not lead to a folder.
    std::optional<QByteArray> placeOf(const QByteArray &path);

    // As resolveSymlinks: a part that cannot be looked up, and everything after it, is kept as written.
    std::optional<QByteArray> resolveLeniently(const QByteArray &path);

private:
    struct Node;
    struct LinkEnd;
    struct State;
    const Node &lookup(const QByteArray &place);
    std::pair<QByteArray, int> origin(const QByteArray &place);
    Answer recorded(QList<int> &owners, const std::function<Answer()> &walk);
    Answer walkFrom(QByteArray current, QByteArrayView path, int &followsLeft, bool followLast, bool lenient,
                    const LinkVisitor *visitor);
    Answer follow(const QByteArray &place, const QByteArray &folder, int &followsLeft, bool lenient,
                  const LinkVisitor *visitor);

    std::unique_ptr<State> m_state;
};

// The canonical form of a folder the user chose: "~" expanded, links resolved, standardized. Falls back to the
// standardized text when the links loop.
QString canonicalProjectPath(const QString &path);

// Whether writing, replacing or trashing target stays inside root once links are followed: the standardized text
// must lie inside root, and so must the target with the folders leading to it resolved. The target's own last
// component is not followed, because a component that is itself a link is handled as the link.
bool isContainedAfterResolvingLinks(const QString &target, const QString &root);

} // namespace mivolk
