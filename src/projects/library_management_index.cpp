/*
 * Builds the combined library index. Each global tool and each project component becomes a source,
 * with provider path rules taken from a per-build cache. Sources are grouped into items by match
 * key in the order first seen, and each item's sources are sorted. The items are then ordered by
 * provider, category text and normalised name. The sorted list and a key-to-position hash are
 * swapped in under the mutex, and readers return copies under the same lock.
 */
#include "projects/library_management_index.h"

#include "projects/library_text.h"
#include "projects/project_paths.h"

#include <QtCore/QFileInfo>

#include <algorithm>

namespace mivolk {

namespace {

LibraryManagementSource makeSource(ProviderRulesCache &cache, const QString &name, ToolCategory category,
                                   const QString &path, const QString &listedPath, const QString &providerId,
                                   const QString &projectDisplayName, LibraryManagementSourceKind kind)
{
    // A null result means the provider has no path rules; the default shape for the category and
    // the last path component are used instead.
    const ProviderTargetPathDeriving *rules = cache.rules(providerId);
    LibraryManagementSource source;
    // A fresh id on every build, so source ids are not stable across rebuilds.
    source.id = QUuid::createUuid();
    source.sourcePath = path;
    source.listedPath = listedPath;
    source.sourceShape = rules ? rules->sourceShape(category) : defaultSourceShape(category);
    source.sourceBasename = rules ? rules->extractSourceName(path, category) : lastPathComponent(path);
    source.matchKey = LibraryManagementMatchKey{providerId, category, normalizeLibraryName(name)};
    source.projectDisplayName = projectDisplayName;
    // Availability is a snapshot of the file system at build time.
    source.availability = QFileInfo::exists(path) ? LibraryManagementSourceAvailability::available
                                                  : LibraryManagementSourceAvailability::missing;
    source.kind = kind;
    return source;
}

// Project sources by project name, then path; global-intake sources first in the order given.
void sortSources(QList<LibraryManagementSource> &sources)
{
    if (sources.size() < 2) {
        return;
    }
    std::stable_sort(
        sources.begin(), sources.end(), [](const LibraryManagementSource &a, const LibraryManagementSource &b) {
            const bool aGlobal = a.kind == LibraryManagementSourceKind::globalIntake;
            const bool bGlobal = b.kind == LibraryManagementSourceKind::globalIntake;
            // When either side is global, a sorts first only if it alone is global; two globals
            // compare equal, so stable_sort keeps their given order.
            if (aGlobal || bGlobal) {
                return aGlobal && !bGlobal;
            }
            const int byName =
                compareCodePoints(libraryOrderKey(a.projectDisplayName), libraryOrderKey(b.projectDisplayName));
            if (byName != 0) {
                return byName < 0;
            }
            return compareCodePoints(libraryOrderKey(a.sourcePath), libraryOrderKey(b.sourcePath)) < 0;
        });
}

// Precomputed sort keys for one item, so each item is folded once rather than once per comparison.
struct ItemOrder {
    QString provider;
    QString category;
    QString name;
};

} // namespace

LibraryManagementIndex::LibraryManagementIndex(const QList<ToolItem> &globalTools,
                                               const QList<std::pair<ProjectComponent, QString>> &projectComponents,
                                               const ProviderTargetPaths &paths)
{
    rebuildIndex(globalTools, projectComponents, paths);
}

void LibraryManagementIndex::rebuildIndex(const QList<ToolItem> &globalTools,
                                          const QList<std::pair<ProjectComponent, QString>> &projectComponents,
                                          const ProviderTargetPaths &paths)
{
    ProviderRulesCache cache(paths);
    QList<LibraryManagementItem> items;
    QHash<LibraryManagementMatchKey, qsizetype> grouping;
    grouping.reserve(globalTools.size() + projectComponents.size());
    // Global tool T with key K1, then components with K1 and K2, gives grouping {K1: 0, K2: 1},
    // with item 0 holding two sources.
    const auto add = [&](LibraryManagementSource source) {
        auto it = grouping.find(source.matchKey);
        if (it == grouping.end()) {
            // The position is recorded before the append, so it equals the index the new item
            // gets.
            it = grouping.insert(source.matchKey, items.size());
            items.append(LibraryManagementItem{QUuid::createUuid(), source.matchKey, {}});
        }
        items[*it].sources.append(std::move(source));
    };
    for (const ToolItem &tool : globalTools) {
        // Only global tools carry a listed path; project sources get an empty one, which means the
        // same as sourcePath.
        add(makeSource(cache, tool.name, tool.category, tool.path, tool.listedPath, tool.providerId, QString(),
                       LibraryManagementSourceKind::globalIntake));
    }
    for (const auto &[component, projectName] : projectComponents) {
        add(makeSource(cache, component.name, component.category, component.path, QString(), component.providerId,
                       projectName, LibraryManagementSourceKind::project));
    }
    for (LibraryManagementItem &item : items) {
        sortSources(item.sources);
    }

    // Match keys are unique, so this order is total; the keys are computed once rather than per comparison.
    QList<std::pair<ItemOrder, qsizetype>> order;
    order.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const LibraryManagementMatchKey &key = items.at(i).matchKey;
        order.append(
            {ItemOrder{libraryOrderKey(key.providerID), toString(key.category), libraryOrderKey(key.normalizedName)},
             i});
    }
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) {
        if (const int c = compareCodePoints(a.first.provider, b.first.provider); c != 0) {
            return c < 0;
        }
        if (const int c = compareCodePoints(a.first.category, b.first.category); c != 0) {
            return c < 0;
        }
        return compareCodePoints(a.first.name, b.first.name) < 0;
    });
    QList<LibraryManagementItem> sorted;
    sorted.reserve(items.size());
    QHash<LibraryManagementMatchKey, qsizetype> positions;
    positions.reserve(items.size());
    // Each item is moved out once into its sorted slot, and its position is recorded under the
    // same key; the moved-from list is not used again.
    for (const auto &[unused, index] : order) {
        positions.insert(items.at(index).matchKey, sorted.size());
        sorted.append(std::move(items[index]));
    }

    // The lock is held only for the swap, so the folding and file checks above do not block
    // readers.
    std::lock_guard lock(m_lock);
    m_items = std::move(sorted);
    m_positions = std::move(positions);
}

QList<LibraryManagementItem> LibraryManagementIndex::allItems() const
{
    std::lock_guard lock(m_lock);
    // A copy is returned, so callers read it without holding the lock.
    return m_items;
}

std::optional<LibraryManagementItem> LibraryManagementIndex::item(const LibraryManagementMatchKey &key) const
{
    std::lock_guard lock(m_lock);
    const auto it = m_positions.constFind(key);
    if (it == m_positions.constEnd()) {
        return std::nullopt;
    }
    // The position found in the hash indexes m_items, which is set together with it under the
    // lock.
    return m_items.at(*it);
}

} // namespace mivolk
