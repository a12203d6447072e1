/*
 * Turns the per-project results of one copy into what its summary shows. The success and failure
 * counts decide one outcome, and the title, symbol and colour each switch on that outcome. The
 * detail rows and the overflow line are read from the same results, which the model holds
 * unchanged after construction.
 */
#include "library/copy_confirmation_model.h"

#include "projects/copy_summary.h"

#include <algorithm>

namespace mivolk {

CopyConfirmationModel::CopyConfirmationModel(QList<ComponentOperationResult> results) : m_results(std::move(results)) {}

int CopyConfirmationModel::successCount() const
{
    // A result that succeeded but was skipped counts here as neither success nor failure, so the
    // two counts together can be less than total().
    return int(std::count_if(m_results.begin(), m_results.end(),
                             [](const ComponentOperationResult &r) { return r.success && !r.skipped; }));
}

int CopyConfirmationModel::failureCount() const
{
    return int(std::count_if(m_results.begin(), m_results.end(),
                             [](const ComponentOperationResult &r) { return !r.success; }));
}

QString CopyConfirmationModel::summaryText() const
{
    return mivolk::summaryText(successCount(), failureCount(), total());
}

CopyConfirmationModel::Outcome CopyConfirmationModel::outcome() const
{
    // With no failures the outcome is complete, even when every result was skipped or there are
    // none at all. For example, 2 copied and 1 failed gives partial, and 0 copied and 3 failed
    // gives failed.
    if (failureCount() == 0) {
        return Outcome::complete;
    }
    return successCount() == 0 ? Outcome::failed : Outcome::partial;
}

QString CopyConfirmationModel::title() const
{
    switch (outcome()) {
    case Outcome::complete:
        return QStringLiteral("Copy Complete");
    case Outcome::failed:
        return QStringLiteral("Copy Failed");
    case Outcome::partial:
        return QStringLiteral("Partial Success");
    }
    // Every Outcome value returns above; this empty title is reached only by a value outside the
    // enum.
    return {};
}

QString CopyConfirmationModel::symbolName() const
{
    switch (outcome()) {
    case Outcome::complete:
        return QStringLiteral("checkmark.circle.fill");
    case Outcome::failed:
        return QStringLiteral("xmark.circle.fill");
    case Outcome::partial:
        return QStringLiteral("exclamationmark.triangle.fill");
    }
    return {};
}

QString CopyConfirmationModel::symbolColor() const
{
    switch (outcome()) {
    case Outcome::complete:
        return QStringLiteral("green");
    case Outcome::failed:
        return QStringLiteral("red");
    case Outcome::partial:
        return QStringLiteral("orange");
    }
    return {};
}

CopyConfirmationModel::Row CopyConfirmationModel::row(int index) const
{
    // The index must lie in 0..total()-1. An error's text takes precedence over the skipped note,
    // and a row with neither has no detail.
    const ComponentOperationResult &result = m_results.at(index);
    Row row{result.projectName, result.success, {}, false};
    if (result.error) {
        row.detail = errorDescription(*result.error);
        row.detailIsError = true;
    } else if (result.skipped) {
        row.detail = QStringLiteral("Already up to date");
    }
    return row;
}

QString CopyConfirmationModel::overflowText() const
{
    // With kCollapsedRows + 3 results this reads "+ 3 more..."; at or below the limit it is empty.
    return total() > kCollapsedRows ? QStringLiteral("+ %1 more...").arg(total() - kCollapsedRows) : QString();
}

// Only the copy, remove and trash failures carry the error's reason; the other kinds have a fixed
// text.
QString CopyConfirmationModel::errorDescription(const ComponentOperationError &error)
{
    using Kind = ComponentOperationError::Kind;
    switch (error.kind) {
    case Kind::invalidSourceShape:
        return QStringLiteral("Invalid source type");
    case Kind::copyFailed:
        return QStringLiteral("Copy failed: ") + error.reason;
    case Kind::removeFailed:
        return QStringLiteral("Remove failed: ") + error.reason;
    case Kind::trashFailed:
        return QStringLiteral("Move to trash failed: ") + error.reason;
    case Kind::sourceNotFound:
        return QStringLiteral("Source not found");
    case Kind::destinationExists:
        return QStringLiteral("Already exists (overwrite disabled)");
    case Kind::sourceInsideCategoryFolder:
        return QStringLiteral("Source inside category folder");
    case Kind::destinationOutsideCategoryFolder:
        return QStringLiteral("Destination outside category folder");
    }
    return {};
}

} // namespace mivolk
