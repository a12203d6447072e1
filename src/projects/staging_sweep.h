#pragma once

#include "config/tool_model.h"
#include "projects/project.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace mivolk {

class ProviderTargetPaths;
class Trash;

// The name of the item a staging name was made for: ".lint.staging-<UUID>" gives "lint". Also knows the ".tmp-"
// names earlier versions staged under (".SKILL.md.tmp-<UUID>", "review.tmp-<UUID>") and the temporary file an
// atomic write of a staged file leaves (".../<staging name>.XXXXXX"). Nothing for any other name.
std::optional<QString> stagedItemName(const QString &name);

// The folders components are written to, where a killed copy, move or install leaves its staging: every category
// folder of the provider configurations and, for every registered project, the category folder of each provider
// with project path rules. Each once, in that order; whether they exist is not looked at.
QStringList componentWriteFolders(const QList<ProviderConfig> &configs, const QList<Project> &projects,
                                  const ProviderTargetPaths &paths);

struct StagingSweepResult {
    QStringList trashed; // the leftovers moved to the Trash
    QStringList failed;  // the leftovers the Trash refused; they stay for the next start
};

// Sends to the Trash what a killed earlier run left staged directly inside folders: entries with a staging name
// (see stagedItemName) whose last change is before `before`. A caller at start-up passes a moment safely before the
// run began (file times are coarse), so that no staging of this run is ever touched. A leftover may be the only copy
// of a version: it goes to the Trash, listed under the name it was staged for, never deleted; its folders are first
// made its owner's to move and remove (an earlier version left a read-only source's copy read-only). Each one moved
// is logged; a missing folder is no error.
StagingSweepResult sweepLeftoverStaging(const QStringList &folders, const QDateTime &before, Trash &trash);

} // namespace mivolk
