#pragma once

#include "projects/component_operation_service.h"

#include <QtCore/QList>
#include <QtCore/QString>

namespace mivolk {

// The summary of one copy into several projects: the counts, the outcome shown in the header and each project's line.
class CopyConfirmationModel {
public:
    enum class Outcome { complete, failed, partial };

    struct Row {
        QString projectName;
        bool succeeded = false; // a green check (copied or already up to date); a red cross otherwise
        QString detail;         // the error text, "Already up to date" or nothing
        bool detailIsError = false;
        bool operator==(const Row &) const = default;
    };

    static constexpr int kCollapsedRows = 5;

    explicit CopyConfirmationModel(QList<ComponentOperationResult> results);

    const QList<ComponentOperationResult> &results() const { return m_results; }
    // Copied for real (an up-to-date result counts only in the total).
    int successCount() const;
    int failureCount() const;
    int total() const { return int(m_results.size()); }

    // "2 succeeded, 1 failed of 4", "3 of 3 failed", "2 of 3 copied successfully".
    QString summaryText() const;
    Outcome outcome() const;
    QString title() const;       // "Copy Complete", "Copy Failed", "Partial Success"
    QString symbolName() const;  // "checkmark.circle.fill", "xmark.circle.fill", "exclamationmark.triangle.fill"
    QString symbolColor() const; // "green", "red", "orange"

    Row row(int index) const;
    // The first five rows; the full list shows every row.
    int collapsedRowCount() const { return std::min(total(), kCollapsedRows); }
    // "+ 7 more..." when more than five results; empty otherwise.
    QString overflowText() const;

    // One fixed text per error: "Invalid source type", "Copy failed: <reason>", "Already exists (overwrite
    // disabled)", ...
    static QString errorDescription(const ComponentOperationError &error);

private:
    QList<ComponentOperationResult> m_results;
};

} // namespace mivolk
