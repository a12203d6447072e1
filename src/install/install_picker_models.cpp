/*
 * Helpers for the install picker: a location key that groups targets by project and parent, a
 * summary built from a classification, and the path shown for a target.
 */
#include "install/install_picker_models.h"

#include "install/install_url_analyzer.h"

namespace mivolk {

namespace {

QString withoutTrailingSlash(QString path)
{
    // A lone "/" is kept so the root is never emptied; "a/b//" becomes "a/b".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    return path;
}

QString parentPath(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A slash at index 0, or no slash at all, gives the root: "/x" and "x" both yield "/".
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

QString installLocationKey(const InstallTargetKind &kind)
{
    if (!kind.isProject()) {
        return QStringLiteral("global");
    }
    // Project keys are the uppercase project id, a dash, then the parent id or "nil", so each
    // project and parent pair gets its own key.
    return kind.projectId.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('-') +
           (kind.parentId ? kind.parentId->toString(QUuid::WithoutBraces).toUpper() : QStringLiteral("nil"));
}

InstallPickerSummary InstallPickerSummary::from(const ClassificationResult &classification, const QString &providerId,
                                                const QString &providerName, const QUrl &sourceURL)
{
    return {providerName,
            providerId,
            classification.category ? std::optional<QString>(displayName(*classification.category)) : std::nullopt,
            lastPathComponent(decodedPath(sourceURL)),
            classification.confidence,
            classification.warnings,
            classification.installName};
}

QString PickableTarget::displayInstallPath() const
{
    const QString path = withoutTrailingSlash(option.targetPath);
    const QString lastComponent = lastPathComponent(path);
    const qsizetype dot = lastComponent.lastIndexOf(QLatin1Char('.'));
    // No dot, or a trailing dot as in "name.", counts as a folder and is shown as it is.
    if (dot < 0 || dot == lastComponent.size() - 1) {
        return path;
    }
    if (option.category == ToolCategory::command || option.category == ToolCategory::agent) {
        return parentPath(path);
    }
    const QString lower = path.toLower();
    // Without a matching category, a path through a folder starting with command or agent, such as
    // ".../commands/x.md", is still shown by its parent.
    if (lower.contains(QLatin1String("/command")) || lower.contains(QLatin1String("/agent"))) {
        return parentPath(path);
    }
    return path;
}

} // namespace mivolk
