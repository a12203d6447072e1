#pragma once

#include "bulkcopy/bulk_copy_models.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <optional>

namespace mivolk {

// A new random (version 4) id for a sheet record. Drawn from the fast generator rather than the system's, because a
// preview can make thousands of records at once on the GUI thread; the ids only tell records apart.
QUuid newRecordId();

// One candidate target of the sheet with whether it can receive a copy.
struct SelectableProject {
    struct Status {
        std::optional<QString> missingReason; // none: available

        static Status available() { return {}; }
        static Status missing(const QString &reason) { return {reason}; }
        bool isSelectable() const { return !missingReason; }
        const std::optional<QString> &reason() const { return missingReason; }
        bool operator==(const Status &) const = default;
    };

    Project project;
    Status status;

    const QUuid &id() const { return project.id; }
};

// One parent project with the worktrees shown under it. Identified by the parent's id.
struct SelectableProjectGroup {
    SelectableProject parent;
    QList<SelectableProject> worktrees;

    const QUuid &id() const { return parent.id(); }
};

// What one selected target would receive.
struct BulkCopyPreview {
    QUuid targetID;
    int newItemsCount = 0;
    int conflictCount = 0;
    int skippedCount = 0; // selected items the target's providers can't place

    int copyableCount() const { return newItemsCount + conflictCount; }
};

// One warning row. Every warning made gets its own id, so two with the same message are different values.
struct BulkCopyWarning {
    QUuid id = newRecordId();
    QString message;

    bool operator==(const BulkCopyWarning &) const = default;
};

enum class ConflictAction { pending, skip, overwrite };

// One conflict offered to the user with the decision taken so far. A new record gets a new id.
struct ResolvedCopyConflict {
    QUuid id = newRecordId();
    QUuid targetID;
    ProjectComponent sourceComponent;
    ProjectComponent existingComponent;
    ConflictAction action = ConflictAction::pending;

    QString displayProvider() const { return sourceComponent.providerId; }
    QString displayName() const { return sourceComponent.name; }
    QString displayCategory() const { return mivolk::displayName(sourceComponent.category); }
    QString providerText() const { return QStringLiteral("Provider: ") + displayProvider(); }
};

// The outcome of the last copy, summed over its targets, for the sheet to show (its summary line is summaryText's).
struct BulkCopyOutcome {
    int totalCount = 0; // items dealt with: attempted plus skipped
    int successCount = 0;
    int skippedCount = 0;
    int failedCount = 0;
    QList<BulkCopyFailure> failures; // component, project and message of each, in processing order
    bool stopped = false;            // a stop request ended the copy before every item was dealt with
    int notStartedCount = 0;         // planned items the copy never reached (after a stop)
};

// One provider or category toggle of the sheet's filter grids, with everything the toggle shows.
struct BulkCopyToggle {
    QString key;   // the provider id, or the category's raw value
    QString title; // "Claude" (capitalised id), or the category's display name
    int count = 0; // source components counted under the other filter's selection
    int totalCount = 0;
    bool isSelected = false; // selected and holding components
    bool isEnabled = false;  // holds components
    QString accessibilityLabel;
    QString accessibilityValue;
    QString accessibilityHint;
};

// What one row of the target tree shows besides its name.
struct BulkCopyTargetRow {
    SelectableProject project;
    QString title; // the display name in upper case
    bool isSelected = false;
    bool isAvailable = true;
    std::optional<QString> unavailableText; // "< UNAVAILABLE: PROJECT FOLDER NOT FOUND >"
    std::optional<QString> newItemsText;    // "<NEW:2>", only with new items
    std::optional<QString> conflictsText;   // "<ERR:1>", only with conflicts
};

} // namespace mivolk
