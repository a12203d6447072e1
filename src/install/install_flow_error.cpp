/*
 * Builds InstallFlowError values through named constructors that set the kind plus its one payload
 * field, and turns each into a fixed English sentence, handing a fetch failure's wording to the
 * FetchFailure overload of errorDescription.
 */
#include "install/install_flow_error.h"

namespace mivolk {

// Every other field keeps its default, so two errors of a payload-free kind compare equal.
InstallFlowError InstallFlowError::of(Kind kind)
{
    InstallFlowError error;
    error.kind = kind;
    return error;
}

InstallFlowError InstallFlowError::fetchFailed(FetchFailure underlying)
{
    InstallFlowError error = of(Kind::fetchFailed);
    error.fetchFailure = std::move(underlying);
    return error;
}

InstallFlowError InstallFlowError::classificationFailed(const QString &reason)
{
    InstallFlowError error = of(Kind::classificationFailed);
    error.reason = reason;
    return error;
}

InstallFlowError InstallFlowError::installFailed(LibraryInstallSummary summary)
{
    InstallFlowError error = of(Kind::installFailed);
    error.summary = std::move(summary);
    return error;
}

QString errorDescription(const InstallFlowError &error)
{
    using Kind = InstallFlowError::Kind;
    switch (error.kind) {
    case Kind::fetchFailed:
        // A fetchFailed built without a failure gives just the prefix, "Fetch failed: ".
        return QStringLiteral("Fetch failed: ") +
               (error.fetchFailure ? errorDescription(*error.fetchFailure) : QString());
    case Kind::classificationFailed:
        return QStringLiteral("Classification failed: ") + error.reason;
    case Kind::installFailed:
        // Only the failed count is told: a summary with 3 failures reads "Install failed: 3
        // target(s) failed".
        return QStringLiteral("Install failed: ") + QString::number(error.summary.failed()) +
               QStringLiteral(" target(s) failed");
    case Kind::noValidTargets:
        return QStringLiteral("No valid install targets available");
    case Kind::pickerCancelled:
        return QStringLiteral("User cancelled target selection");
    case Kind::noCategoryForInstall:
        return QStringLiteral("Cannot determine install category");
    case Kind::networkUnavailable:
        return QStringLiteral("Network unavailable");
    }
    return {};
}

} // namespace mivolk
