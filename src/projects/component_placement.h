#pragma once

#include "config/tool_model.h"

#include <QtCore/QString>

#include <expected>
#include <functional>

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

// Puts a copy of source (file, link or folder tree, see copyFileTree) at destination without ever leaving the
// destination half-written or empty: the copy is made and prepared beside it under a staging name, then takes its
// place (see moveStagedIntoPlace). Missing parent folders are created. A failed copy leaves no staging behind.
// A source with nothing in it (see checkSourceHasContent) is refused before the destination is touched.
// The copy must read on its own in its place: every link in it that led somewhere from source must lead somewhere
// from destination, and, for a move, without going through movedAway, the path the move sends to the Trash once the
// copy is in place (a link as the link, a folder with all it holds). Otherwise the copy is dropped and the reason
// names the link.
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
