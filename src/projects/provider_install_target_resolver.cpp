/*
 * Builds the list of places a provider component can be installed: one Global Intake option first,
 * then one option per project in the given order. Each option is either enabled or carries the
 * reason it is not; none is dropped, so the list always holds one more option than there are
 * projects. Provider ids are lowercased both when stored and when looked up. Destinations come
 * from the provider's ProviderTargetPaths rules, and every enabled destination has been checked to
 * stay inside its root once links are followed.
 */
#include "projects/provider_install_target_resolver.h"

#include "projects/project_paths.h"

#include <QtCore/QByteArray>
#include <QtCore/QStringDecoder>

#include <algorithm>

namespace mivolk {

namespace {

const QString kGlobalIntake = QStringLiteral("Global Intake");
const QString kRootFallback = QStringLiteral("/");

bool isAsciiHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The name with percent escapes decoded; the name itself when it holds a "%" without two hex digits after it or
// decodes to bytes that are not UTF-8.
QString decodePercentEncoded(const QString &name)
{
    const QByteArray encoded = name.toUtf8();
    // Every "%" must begin a full escape: "a%4" (index 1, size 3, and 1 + 2 >= 3) and "%zz" both
    // return the name unchanged, so a stray percent never decodes partly.
    for (qsizetype index = encoded.indexOf('%'); index >= 0; index = encoded.indexOf('%', index + 1)) {
        if (index + 2 >= encoded.size() || !isAsciiHexDigit(encoded[index + 1]) ||
            !isAsciiHexDigit(encoded[index + 2])) {
            return name;
        }
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder.decode(QByteArray::fromPercentEncoding(encoded));
    // Bytes that are not UTF-8 once decoded, such as those from "%ff", also give back the name as
    // written.
    return decoder.hasError() ? name : decoded;
}

InstallTargetOption globalOption(const TargetResolutionInput &input, const QString &root, const QString &path,
                                 std::optional<QString> reason)
{
    // Each call makes a fresh UUID, so ids differ between two resolutions of the same target; the
    // option is enabled exactly when no reason is given.
    return {QUuid::createUuid(),
            kGlobalIntake,
            root,
            path,
            !reason,
            std::move(reason),
            input.category,
            InstallTargetKind::globalIntake()};
}

InstallTargetOption projectDisabledOption(const Project &project, ToolCategory category, const QString &reason)
{
    // Root and path are both the project folder, since no destination was computed.
    return {QUuid::createUuid(),
            project.displayName,
            project.canonicalPath,
            project.canonicalPath,
            false,
            reason,
            category,
            InstallTargetKind::project(project.id, project.parentId)};
}

QString reasonFor(const ProviderTargetPathsError &error)
{
    if (error.kind == ProviderTargetPathsError::Kind::unsupportedCategory) {
        return QStringLiteral("Category not supported");
    }
    return errorDescription(error);
}

} // namespace

ProviderInstallTargetResolver::ProviderInstallTargetResolver(const QHash<QString, ProviderConfig> &providerConfigs,
                                                             QList<Project> projects, ProviderTargetPaths paths)
    : m_projects(std::move(projects)), m_paths(std::move(paths))
{
    // Keys are lowercased so a lookup by any case of a provider id matches; two ids that differ
    // only in case leave a single entry.
    for (auto it = providerConfigs.begin(); it != providerConfigs.end(); ++it) {
        m_providerConfigs.insert(it.key().toLower(), it.value());
    }
}

ProviderInstallTargetResolver ProviderInstallTargetResolver::create(const QList<ProviderConfig> &providerConfigs,
                                                                    const QList<Project> &projects,
                                                                    ProviderTargetPaths paths)
{
    QHash<QString, ProviderConfig> byId;
    for (const ProviderConfig &config : providerConfigs) {
        // A later config with the same lowercased id replaces an earlier one.
        byId.insert(config.id.toLower(), config);
    }
    return ProviderInstallTargetResolver(byId, projects, std::move(paths));
}

std::optional<QString> ProviderInstallTargetResolver::validateInstallName(const QString &installName)
{
    if (installName.isEmpty()) {
        return QStringLiteral("Install name cannot be empty");
    }
    // Any two dots in a row are refused, which also covers "../", "/../" and their backslash forms.
    const QString lower = installName.toLower();
    // Encoded dots are caught both raw and decoded: "%2E%2E" is found after lowercasing, while
    // "%2e." is only caught once decoded, as "..".
    if (lower.contains(QLatin1String("..")) || lower.contains(QLatin1String("%2e%2e")) ||
        decodePercentEncoded(installName).toLower().contains(QLatin1String(".."))) {
        return QStringLiteral("Path traversal not allowed");
    }
    // The checks run in this order, so "../x" reports traversal rather than a hidden name, and
    // "/a" reports an absolute path rather than invalid characters.
    if (installName.startsWith(QLatin1Char('/')) || installName.startsWith(QLatin1Char('\\'))) {
        return QStringLiteral("Absolute paths not allowed");
    }
    // A leading dot, as in ".env", is refused here; dots further in, as in "a.md", are allowed.
    if (installName.startsWith(QLatin1Char('.'))) {
        return QStringLiteral("Hidden files not allowed");
    }
    // Control characters (NUL included) would make a file name that no listing or terminal shows truthfully; a
    // separator would make the name reach into a folder of another component ("a/scripts").
    const bool hasControl = std::any_of(installName.cbegin(), installName.cend(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('/') || c == QLatin1Char('\\');
    });
    if (hasControl) {
        return QStringLiteral("Invalid characters");
    }
    return std::nullopt;
}

QList<InstallTargetOption> ProviderInstallTargetResolver::resolveTargets(const TargetResolutionInput &input) const
{
    // The global option always comes first, at index 0.
    QList<InstallTargetOption> options{resolveGlobalIntakeTarget(input)};
    options.append(resolveProjectTargets(input));
    return options;
}

InstallTargetOption ProviderInstallTargetResolver::resolveGlobalIntakeTarget(const TargetResolutionInput &input) const
{
    // Every failure reached before the global folder is known reports "/" as both root and path.
    if (std::optional<QString> invalid = validateInstallName(input.installName)) {
        return globalOption(input, kRootFallback, kRootFallback, invalid);
    }
    const QString providerId = input.providerId.toLower();
    const auto config = m_providerConfigs.constFind(providerId);
    if (config == m_providerConfigs.constEnd()) {
        return globalOption(input, kRootFallback, kRootFallback, QStringLiteral("Provider not configured"));
    }
    // Whether the provider's rules take the category at all; a provider without project rules goes on.
    if (const auto rules = m_paths.resolver(providerId, input.overrideRoot)) {
        const auto probe = (*rules)->destinationURL(input.category, input.installName, QString());
        if (!probe && probe.error().kind == ProviderTargetPathsError::Kind::unsupportedCategory) {
            return globalOption(input, kRootFallback, kRootFallback, QStringLiteral("Category not supported"));
        }
    }
    // Only the first configured folder for the category is used.
    const QStringList folders = config->paths(input.category);
    if (folders.isEmpty()) {
        return globalOption(input, kRootFallback, kRootFallback,
                            QStringLiteral("No global path for ") + displayName(input.category));
    }
    const QString globalFolder = folders.first();

    const auto rules = m_paths.resolver(providerId, input.overrideRoot);
    if (!rules) {
        return globalOption(input, globalFolder, kRootFallback, reasonFor(rules.error()));
    }
    // Checks the name and category against the rules with "/" as the project root; only whether
    // this fails matters, and its destination is not used.
    const auto check = (*rules)->destinationURL(input.category, input.installName, QStringLiteral("/"));
    if (!check) {
        return globalOption(input, globalFolder, kRootFallback, reasonFor(check.error()));
    }

    // The global folder takes the plain name; only file-shaped components without any extension get ".md".
    QString targetPath = joinPath(globalFolder, input.installName);
    // For example, a file-shaped "notes" becomes <globalFolder>/notes.md, while "notes.txt" or a
    // "notes" that is not file-shaped stays as written.
    if ((*rules)->sourceShape(input.category) == ComponentSourceShape::file &&
        !input.installName.contains(QLatin1Char('.'))) {
        targetPath += QStringLiteral(".md");
    }
    // Unlike the earlier failures, this one keeps the computed path in the disabled option.
    if (!isContainedAfterResolvingLinks(targetPath, globalFolder)) {
        return globalOption(input, globalFolder, targetPath, QStringLiteral("Path outside global root"));
    }
    return globalOption(input, globalFolder, targetPath, std::nullopt);
}

QList<InstallTargetOption>
ProviderInstallTargetResolver::resolveProjectTargets(const TargetResolutionInput &input) const
{
    // The rules are looked up once, even when there are no projects; a failed lookup only matters
    // per project below.
    const auto rules = m_paths.resolver(input.providerId, input.overrideRoot);
    QList<InstallTargetOption> options;
    if (m_projects.isEmpty()) {
        return options;
    }
    options.reserve(m_projects.size());
    // An invalid name disables every project with the same reason, before any status or rule is
    // looked at.
    if (std::optional<QString> invalid = validateInstallName(input.installName)) {
        for (const Project &project : m_projects) {
            options.append(projectDisabledOption(project, input.category, *invalid));
        }
        return options;
    }
    for (const Project &project : m_projects) {
        // Uses the status already stored on the project, not a fresh check of its folder.
        if (project.status == ProjectStatus::missing) {
            options.append(projectDisabledOption(project, input.category, QStringLiteral("Project folder missing")));
            continue;
        }
        if (!rules) {
            options.append(projectDisabledOption(project, input.category, QStringLiteral("Unsupported provider")));
            continue;
        }
        // The destination is asked for with the project's canonical folder as the root, and the
        // same folder bounds the containment check below.
        const auto destination = (*rules)->destinationURL(input.category, input.installName, project.canonicalPath);
        if (!destination) {
            options.append(projectDisabledOption(project, input.category, reasonFor(destination.error())));
            continue;
        }
        if (!isContainedAfterResolvingLinks(destination->path, project.canonicalPath)) {
            options.append(projectDisabledOption(project, input.category, QStringLiteral("Path outside project")));
            continue;
        }
        // Only an option that passed every check above is enabled, and it carries no reason.
        options.append({QUuid::createUuid(), project.displayName, project.canonicalPath, destination->path, true,
                        std::nullopt, input.category, InstallTargetKind::project(project.id, project.parentId)});
    }
    return options;
}

} // namespace mivolk
