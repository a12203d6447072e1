#pragma once

#include "config/tool_model.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <expected>
#include <functional>
#include <memory>

namespace mivolk {

class FileOperations;
class Trash;

enum class PlacementFailure {
    copy,  // the copy could not be made or moved into place; an existing destination is untouched
    trash, // the existing destination could not go to the Trash; it is untouched and the copy was dropped
};

struct PlacementError {
    PlacementFailure failure = PlacementFailure::copy;
    QString reason;

    bool operator==(const PlacementError &) const = default;
};

// Said when a write into a project finds the project's folder gone.
QString projectFolderGoneReason(); // "The project folder no longer exists"

// Whether a write into the project whose folder is projectRoot may go ahead: that folder must be there now (a link
// to a folder counts). Every write into a project asks this at the time of the write, never trusting a status read
// when a list was loaded: the write makes the missing folders on its way and would bring back a project the user
// deleted. Nothing is created.
std::expected<void, QString> checkProjectFolder(const QString &projectRoot);
// The same, asked through ops.
std::expected<void, QString> checkProjectFolder(const QString &projectRoot, const FileOperations &ops);

// Work done on the staged copy before it takes its place (for example naming a skill's entry file).
using PrepareStagedCopy = std::function<std::expected<void, QString>(const QString &stagedPath)>;

// The hidden name under which a new version of destination is put together before it takes destination's place:
// ".<name>.staging-<UUID>" in folder (by default destination's own folder). Every writer that stages uses it, so
// that a leftover from a killed run is never listed as a component and the start-up sweep knows it.
QString stagingPathFor(const QString &destination, const QString &folder = {});

// The copies of one operation (a copy into one project or several, a copy of all of a project's components, a move),
// placed together. Each is made and prepared beside its destination under a staging name (see stagingPathFor);
// a source with nothing in it (see checkSourceHasContent) is refused before its destination is touched. Then all
// are judged at once, each in its final shape and place: every link in a copy that led somewhere from its source
// must lead somewhere from the copy, read as the kernel will read it once every copy of the operation is in its
// place and, for a move, what the move sends to the Trash (movedAway: a link as the link, a folder with all it
// holds) has gone. A copy refused takes its place back out of the picture, and the others are judged again until
// none is refused, so a link to a component that the same operation places reads whatever the order, and a copy
// that reads only through a refused one is refused too. A refused copy is dropped and the reason names the link,
// in the person's paths; no reason names a staging path. The copies that read then take their places, one at a
// time (see moveStagedIntoPlace). Staged copies never placed are removed when the run ends.
class ComponentCopyRun {
public:
    explicit ComponentCopyRun(Trash &trash, const QStringList &movedAway = {});
    ComponentCopyRun(Trash &trash, const QStringList &movedAway, FileOperations &ops);
    ~ComponentCopyRun();
    ComponentCopyRun(const ComponentCopyRun &) = delete;
    ComponentCopyRun &operator=(const ComponentCopyRun &) = delete;

    // Makes and prepares the copy of source for destination; the number by which place() takes it.
    int stage(const QString &source, const QString &destination, bool replaceExisting,
              const PrepareStagedCopy &prepare = {});
    // Judges every staged copy with all the others in their places. place() does it first when it was not done.
    void judge();
    // Puts copy number index in its place when it was staged and reads; an existing destination is replaced only
    // when replaceExisting (and then goes to the Trash). Each copy is placed once.
    std::expected<void, PlacementError> place(int index);

private:
    struct Copy;
    struct State;
    std::unique_ptr<State> m_state;
};

// One copy as a run of its own: source (file, link or folder tree, see copyFileTree) put at destination, never
// leaving the destination half-written or empty.
std::expected<void, PlacementError> placeComponentCopy(const QString &source, const QString &destination,
                                                       bool replaceExisting, Trash &trash,
                                                       const PrepareStagedCopy &prepare = {},
                                                       const QString &movedAway = {});
// The same, with every file-system step going through ops.
std::expected<void, PlacementError> placeComponentCopy(const QString &source, const QString &destination,
                                                       bool replaceExisting, Trash &trash,
                                                       const PrepareStagedCopy &prepare, FileOperations &ops,
                                                       const QString &movedAway = {});

// The last step of a placement: staged, complete beside destination, takes its place. An existing destination is
// swapped with it in one step when replaceExisting (otherwise it fails the call) and the old version then goes to the
// Trash, so that at every instant destination holds the old or the new version whole. On a file system without the
// swap the old version goes to the Trash first and the staged item is renamed after it. On any failure the staged
// item is removed and an existing destination is left as it was (or, when only the final rename of that fallback
// failed, is in the Trash).
std::expected<void, PlacementError> moveStagedIntoPlace(const QString &staged, const QString &destination,
                                                        bool replaceExisting, Trash &trash, FileOperations &ops);

// Names a copied skill folder's entry file "SKILL.md" when it is there only in another letter case ("skill.md",
// "Skill.md"...). The rename goes through a temporary name, so it also works where names ignore case. A folder that
// is a link is left alone: renaming through it would change the link's target, not the copy.
std::expected<void, QString> canonicalizeSkillEntryFile(const QString &folder);

// What every copy into a project does to its staged copy: the skill entry-file naming for skills, nothing else.
PrepareStagedCopy stagedCopyPreparation(ToolCategory category);

} // namespace mivolk
