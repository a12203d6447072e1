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

// Work done on the staged copy before it takes its place (for example naming a skill's entry file).
using PrepareStagedCopy = std::function<std::expected<void, QString>(const QString &stagedPath)>;

// Puts a copy of source (file, link or folder tree, see copyFileTree) at destination without ever leaving the
// destination half-written: the copy is made and prepared beside it under a hidden staging name; only then does an
// existing destination go to the Trash (when replaceExisting; otherwise an existing destination fails the call), and
// the staged copy is renamed into place. Missing parent folders are created. A failed copy leaves no staging behind.
// A source with nothing in it (see checkSourceHasContent) is refused before the destination is touched.
std::expected<void, PlacementError> placeComponentCopy(const QString &source, const QString &destination,
                                                       bool replaceExisting, Trash &trash,
                                                       const PrepareStagedCopy &prepare = {});
// The same, with every file-system step going through ops.
std::expected<void, PlacementError> placeComponentCopy(const QString &source, const QString &destination,
                                                       bool replaceExisting, Trash &trash,
                                                       const PrepareStagedCopy &prepare, FileOperations &ops);

// The last step of a placement: staged, complete beside destination, takes its place. An existing destination goes
// to the Trash first when replaceExisting (otherwise it fails the call). On any failure the staged item is removed
// and an existing destination is left as it was (or, when only the final rename failed, is in the Trash).
std::expected<void, PlacementError> moveStagedIntoPlace(const QString &staged, const QString &destination,
                                                        bool replaceExisting, Trash &trash, FileOperations &ops);

// Names a copied skill folder's entry file "SKILL.md" when it is there only in another letter case ("skill.md",
// "Skill.md"...). The rename goes through a temporary name, so it also works where names ignore case. A folder that
// is a link is left alone: renaming through it would change the link's target, not the copy.
std::expected<void, QString> canonicalizeSkillEntryFile(const QString &folder);

// What every copy into a project does to its staged copy: the skill entry-file naming for skills, nothing else.
PrepareStagedCopy stagedCopyPreparation(ToolCategory category);

} // namespace mivolk
