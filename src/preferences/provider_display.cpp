/*
 * Turns the stored provider list into what the Providers tab shows: which providers appear and in
 * what order, how folder paths are shortened, which categories have folders, how many folders are
 * missing, and the chips suggesting detected folders. Each function reads its arguments and
 * returns a new value; displayableProviders chains the enabled-first ordering with the hidden
 * filter, and the path counters build on allPaths. ProviderSuggestions holds detected folders per
 * category and gives them out as chips, either all at once or one at a time through take, which
 * also drops the taken one.
 */
#include "preferences/provider_display.h"

#include <QtCore/QDir>

#include <algorithm>

namespace mivolk {

// Two passes give a stable partition: for [A off, B on, C off] the result is [B, A, C]. Reserving
// the input size means the appends never reallocate.
QList<ProviderConfig> sortProvidersEnabledFirst(const QList<ProviderConfig> &providers)
{
    QList<ProviderConfig> sorted;
    sorted.reserve(providers.size());
    for (const ProviderConfig &provider : providers) {
        if (provider.isEnabled) {
            sorted.append(provider);
        }
    }
    for (const ProviderConfig &provider : providers) {
        if (!provider.isEnabled) {
            sorted.append(provider);
        }
    }
    return sorted;
}

bool isComingSoon(const ProviderConfig &provider)
{
    return provider.id.compare(QLatin1String("hermes"), Qt::CaseInsensitive) == 0;
}

bool isHiddenProvider(const ProviderConfig &provider)
{
    return provider.id.compare(QLatin1String("gemini"), Qt::CaseInsensitive) == 0 ||
           provider.name.compare(QLatin1String("gemini"), Qt::CaseInsensitive) == 0;
}

QList<ProviderConfig> displayableProviders(const QList<ProviderConfig> &providers)
{
    QList<ProviderConfig> shown = sortProvidersEnabledFirst(providers);
    // Filtering after sorting leaves the remaining entries in enabled-first order.
    shown.removeIf([](const ProviderConfig &provider) { return isHiddenProvider(provider); });
    return shown;
}

QString abbreviatePath(const QString &path, const QString &homeDirectory)
{
    // With no home folder nothing can be shortened, so the path comes back as given.
    if (path.isEmpty() || homeDirectory.isEmpty()) {
        return path;
    }
    if (path == homeDirectory) {
        return QStringLiteral("~");
    }
    // Here path is not equal to the home folder, so startsWith means it is strictly longer and the
    // index is in range. The '/' check stops /home/al from shortening /home/alice/x, while
    // /home/al/x becomes ~/x.
    if (path.startsWith(homeDirectory) && path.at(homeDirectory.size()) == QLatin1Char('/')) {
        return QLatin1Char('~') + path.mid(homeDirectory.size());
    }
    return path;
}

QString abbreviatePath(const QString &path)
{
    return abbreviatePath(path, QDir::homePath());
}

QList<ToolCategory> populatedCategories(const ProviderConfig &provider)
{
    QList<ToolCategory> categories;
    for (ToolCategory category : kAllToolCategories) {
        // value() yields an empty list for a category with no entry, so a missing key and an empty
        // list both count as empty. The loop over kAllToolCategories fixes the result order.
        if (!provider.categoryPaths.value(category).isEmpty()) {
            categories.append(category);
        }
    }
    return categories;
}

QList<ToolCategory> emptyCategories(const ProviderConfig &provider)
{
    QList<ToolCategory> categories;
    for (ToolCategory category : kAllToolCategories) {
        if (provider.categoryPaths.value(category).isEmpty()) {
            categories.append(category);
        }
    }
    return categories;
}

bool hasNoPaths(const ProviderConfig &provider)
{
    // Also true for a provider with no category entries at all, since all_of over an empty map
    // holds.
    return std::ranges::all_of(provider.categoryPaths, [](const QStringList &paths) { return paths.isEmpty(); });
}

QStringList allPaths(const ProviderConfig &provider)
{
    QStringList paths;
    for (const QStringList &list : provider.categoryPaths) {
        paths.append(list);
    }
    return paths;
}

QStringList allPaths(const QList<ProviderConfig> &providers)
{
    QStringList paths;
    for (const ProviderConfig &provider : providers) {
        paths.append(allPaths(provider));
    }
    return paths;
}

qsizetype invalidPathCount(const ProviderConfig &provider, const QSet<QString> &invalidPaths)
{
    if (invalidPaths.isEmpty()) {
        return 0;
    }
    // A set, so a folder listed twice or under two categories counts once: paths [/a, /a, /b] with
    // /a invalid give 1.
    QSet<QString> missing;
    for (const QString &path : allPaths(provider)) {
        if (invalidPaths.contains(path)) {
            missing.insert(path);
        }
    }
    return missing.size();
}

QString invalidPathsText(qsizetype count)
{
    return QString::number(count) + QStringLiteral(" Invalid Paths");
}

QString folderPanelMessage(const QString &forWhat)
{
    return QStringLiteral("Select folder for ") + forWhat;
}

std::optional<ToolCategory> browseTargetCategory(const ProviderConfig &provider)
{
    const QList<ToolCategory> empty = emptyCategories(provider);
    if (empty.isEmpty()) {
        return std::nullopt;
    }
    return empty.first();
}

ProviderSuggestions::ProviderSuggestions(const QMap<ToolCategory, QString> &detected, QString homeDirectory)
    : m_detected(detected), m_homeDirectory(std::move(homeDirectory))
{
}

QList<ProviderSuggestions::Chip> ProviderSuggestions::chips() const
{
    QList<Chip> chips;
    for (auto it = m_detected.cbegin(); it != m_detected.cend(); ++it) {
        chips.append({it.key(), it.value(), chipLabel(it.key(), it.value(), m_homeDirectory)});
    }
    // The map iterates in enum order; sorting by toString reorders the chips by their raw string
    // value instead.
    std::ranges::sort(chips, {}, [](const Chip &chip) { return toString(chip.category); });
    return chips;
}

std::optional<ProviderSuggestions::Chip> ProviderSuggestions::take(ToolCategory category)
{
    const auto it = m_detected.find(category);
    if (it == m_detected.end()) {
        return std::nullopt;
    }
    // The chip is built before erase because it reads the iterator's value.
    Chip chip{category, it.value(), chipLabel(category, it.value(), m_homeDirectory)};
    m_detected.erase(it);
    return chip;
}

QString ProviderSuggestions::chipLabel(ToolCategory category, const QString &path, const QString &homeDirectory)
{
    QString shown = path;
    if (!homeDirectory.isEmpty()) {
        // Unlike abbreviatePath, this replaces every occurrence, not only a leading whole folder.
        shown.replace(homeDirectory, QStringLiteral("~"));
    }
    return displayName(category) + QStringLiteral(": ") + shown;
}

} // namespace mivolk
