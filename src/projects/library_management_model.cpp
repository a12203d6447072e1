/*
 * Supplies the display names and match-key hashing of the library model, and the behaviour of its
 * sources and items. Source paths for copy, removal and move go through the provider's path rules
 * when the provider has any, and otherwise use the raw paths. Item state and the removal queries
 * count only available sources, through isAvailable, so missing ones are ignored.
 */
#include "projects/library_management_model.h"

#include "projects/project_paths.h"

#include <QtCore/QHash>

#include <algorithm>

namespace mivolk {

namespace {

// Both the kind and the availability must match; a missing source never counts.
bool isAvailable(const LibraryManagementSource &source, LibraryManagementSourceKind kind)
{
    return source.kind == kind && source.availability == LibraryManagementSourceAvailability::available;
}

} // namespace

QString providerDisplayName(const QString &providerId)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("claude"), QStringLiteral("Claude Code")},
        {QStringLiteral("antigravity"), QStringLiteral("Antigravity")},
        {QStringLiteral("codex"), QStringLiteral("Codex")},
        {QStringLiteral("cursor"), QStringLiteral("Cursor")},
        {QStringLiteral("opencode"), QStringLiteral("OpenCode")},
    };
    // The lookup is on the lower-cased id, but an unknown id comes back in its original case:
    // "CLAUDE" gives "Claude Code", "Zed" gives "Zed".
    return names.value(providerId.toLower(), providerId);
}

size_t qHash(const LibraryManagementMatchKey &key, size_t seed) noexcept
{
    // Hashes the same three fields that operator== compares, with the category going in through
    // its string form.
    return qHashMulti(seed, key.providerID, toString(key.category), key.normalizedName);
}

QString LibraryManagementSource::displayLabel() const
{
    const QString place =
        kind == LibraryManagementSourceKind::globalIntake ? QStringLiteral("Global") : projectDisplayName;
    // Pieces joined with " · " (U+00B7), for example "Claude Code · <category> · Global".
    return providerDisplayName(matchKey.providerID) + QStringLiteral(" \u00B7 ") + displayName(matchKey.category) +
           QStringLiteral(" \u00B7 ") + place;
}

QString LibraryManagementSource::effectiveSourceURL(const ProviderTargetPaths &paths) const
{
    const auto rules = paths.resolver(matchKey.providerID);
    // Without rules for the provider, the path is used as the scan reported it.
    return rules ? (*rules)->effectiveSourceURL(sourcePath, matchKey.category) : sourcePath;
}

QString LibraryManagementSource::removalURL(const ProviderTargetPaths &paths) const
{
    // A reference is safe here because both alternatives are members that outlive the function.
    const QString &listed = listedPath.isEmpty() ? sourcePath : listedPath;
    const auto rules = paths.resolver(matchKey.providerID);
    return rules ? (*rules)->effectiveSourceURL(listed, matchKey.category) : listed;
}

QString LibraryManagementSource::moveSourceURL(const ProviderTargetPaths &paths) const
{
    if (listedPath.isEmpty()) {
        return effectiveSourceURL(paths);
    }
    const QString listed = removalURL(paths);
    // If the links cannot be resolved, the unresolved removal path is copied.
    return resolveSymlinks(listed).value_or(listed);
}

bool LibraryManagementSource::supportsProjectInstall(const ProviderTargetPaths &paths) const
{
    const auto rules = paths.resolver(matchKey.providerID);
    // "/test/project" is only a probe; what matters is whether the rules give any destination for
    // this category and name.
    return rules &&
           (*rules)->destinationURL(matchKey.category, sourceBasename, QStringLiteral("/test/project")).has_value();
}

QString displayLabel(LibraryManagementItemState state)
{
    switch (state) {
    case LibraryManagementItemState::empty:
        return QStringLiteral("Empty");
    case LibraryManagementItemState::globalIntake:
        return QStringLiteral("Global");
    case LibraryManagementItemState::sharedProject:
        return QStringLiteral("Project");
    case LibraryManagementItemState::combined:
        return QStringLiteral("Both");
    }
    // Reached only for a value outside the enum.
    return {};
}

LibraryManagementItemState LibraryManagementItem::computedState() const
{
    const auto any = [this](LibraryManagementSourceKind kind) {
        return std::any_of(sources.begin(), sources.end(),
                           [kind](const LibraryManagementSource &source) { return isAvailable(source, kind); });
    };
    const bool global = any(LibraryManagementSourceKind::globalIntake);
    const bool project = any(LibraryManagementSourceKind::project);
    // Only available sources count: a missing global source with an available project source gives
    // sharedProject.
    if (global && project) {
        return LibraryManagementItemState::combined;
    }
    if (global) {
        return LibraryManagementItemState::globalIntake;
    }
    return project ? LibraryManagementItemState::sharedProject : LibraryManagementItemState::empty;
}

std::optional<LibraryManagementSource> LibraryManagementItem::projectSourceForRemoval() const
{
    for (const LibraryManagementSource &source : sources) {
        if (isAvailable(source, LibraryManagementSourceKind::project)) {
            // Sources are ordered with globals first and projects by name and path, so this is the
            // first available project source in that order.
            return source;
        }
    }
    return std::nullopt;
}

bool LibraryManagementItem::isRemovingFinalProjectSource() const
{
    const auto count = [this](LibraryManagementSourceKind kind) {
        return std::count_if(sources.begin(), sources.end(),
                             [kind](const LibraryManagementSource &source) { return isAvailable(source, kind); });
    };
    // One available project source and no available global one gives true; two project sources, or
    // any available global, gives false.
    return count(LibraryManagementSourceKind::project) == 1 && count(LibraryManagementSourceKind::globalIntake) == 0;
}

} // namespace mivolk
