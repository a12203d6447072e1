#pragma once

#include "config/tool_model.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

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

// What is done to a copy before it takes its place. entryFile, when set, is the name ("SKILL.md") that a file of the
// copy's top folder named so in another letter case takes (see entryFileToRename); work, when set, is done on the
// staged copy after that. The copy is judged in the shape entryFile gives it; work must not change what its links
// read.
struct PrepareStagedCopy {
    using Work = std::function<std::expected<void, QString>(const QString &stagedPath)>;

    PrepareStagedCopy() = default;
    template <typename Callable>
    requires std::is_constructible_v<Work, Callable> PrepareStagedCopy(Callable callable)
        : work(std::move(callable)) // NOLINT: a bare work converts
    {
    }

    QString entryFile;
    Work work;
};

// The hidden name under which a new version of destination is put together before it takes destination's place:
// ".<name>.staging-<UUID>" in folder (by default destination's own folder). Every writer that stages uses it, so
// that a leftover from a killed run is never listed as a component and the start-up sweep knows it.
QString stagingPathFor(const QString &destination, const QString &folder = {});

// The copies of one operation (a copy into one project or several, a copy of all of a project's components, a move).
// They are judged together before any is made, on a picture of the disk as the operation will leave it: each copy's
// source shown at its destination in its final shape (its entry file named, a copy that is itself a link holding its
// absolute text) and, for a move, what the move sends to the Trash (movedAway: a link as the link, a folder with all
// it holds) gone. Every link in a copy that led somewhere from its source must lead somewhere from the copy, read as
// the kernel will read it; a copy that does not is refused and leaves the picture, and the copies that read through
// it are judged again, until none is refused. So a link to a component that the same operation places reads,
// whatever the order, and a copy that reads only through a refused one is refused too. A reason names the link and
// where it leads, in the person's paths. Nothing is written until place(): each copy is then made beside its
// destination under a staging name (see stagingPathFor), prepared and moved into its place (see moveStagedIntoPlace)
// before the next one is begun, so at most one staged copy exists at any moment; copies that lead into each other (a
// group, see place) are staged and placed together. A copy is placed only as it was judged: one whose copy made other
// links than its source held when judged (the source changed since) is judged again as it was made. A copy
// whose placement fails leaves the picture, and a copy judged to read through it is judged again before it is
// placed. The cost is linear in the copies and their links.
class ComponentCopyRun {
public:
    explicit ComponentCopyRun(Trash &trash, const QStringList &movedAway = {});
    ComponentCopyRun(Trash &trash, const QStringList &movedAway, FileOperations &ops);
    ~ComponentCopyRun();
    ComponentCopyRun(const ComponentCopyRun &) = delete;
    ComponentCopyRun &operator=(const ComponentCopyRun &) = delete;

    // Takes the copy of source for destination into the operation; the number by which place() takes it. Nothing is
    // written; a source with nothing in it (see checkSourceHasContent) is refused here.
    int add(const QString &source, const QString &destination, bool replaceExisting,
            const PrepareStagedCopy &prepare = {});
    // Judges every copy with all the others in their places. order() and place() do it first when it was not done.
    void judge();
    // The positions of steps in the order to take them: a step after the steps whose copies its copy reads through
    // and after the step at after[position] (when after is given and that is not -1); otherwise in the order given.
    // The steps of a group (see place) come side by side. steps[position] is the number of the copy a step places, or
    // -1 for a step that places none.
    std::vector<int> order(const std::vector<int> &steps, const std::vector<int> &after = {});
    // Makes copy number index and puts it in its place when it reads; an existing destination is replaced only when
    // replaceExisting (and then goes to the Trash). Each copy is placed once. Copies that lead into each other (each
    // reads through another of them, and so round to itself) are one group, placed by the first call for any of
    // them: all are staged (the disk needs room for the group), then moved into place back to back, their older
    // versions going to the Trash once all are in. Where one of them cannot be placed, those already in place are
    // taken back (a new copy removed, an older version put back where it was) and every one is refused, that one
    // with its own reason.
    std::expected<void, PlacementError> place(int index);
    // Whether place() has dealt with copy number index, alone or with its group: its result is known, and asking
    // place() for it does no more work.
    bool dealtWith(int index) const;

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

// The name of the file in folder (names as bytes) that takes the name entryFile: none when a file of that very name
// is there, else the first in byte order of those named so in another letter case.
std::optional<QByteArray> entryFileToRename(const QByteArray &folder, const QString &entryFile);

// Names a copied skill folder's entry file "SKILL.md" when it is there only in another letter case ("skill.md",
// "Skill.md"...; see entryFileToRename). The rename goes through a temporary name, so it also works where names ignore
// case. A folder that is a link is left alone: renaming through it would change the link's target, not the copy.
std::expected<void, QString> canonicalizeSkillEntryFile(const QString &folder);

// What every copy into a project does to its copy: the skill entry-file naming for skills, nothing else.
PrepareStagedCopy stagedCopyPreparation(ToolCategory category);

} // namespace mivolk
