#pragma once

#include "config/tool_model.h"
#include "projects/project_component_scanner.h"
#include "search/tool_catalog_grouper.h"
#include "search/tool_search_scorer.h"

#include <QtCore/QList>
#include <QtCore/QObject>

#include <array>
#include <cstdint>
#include <mutex>

namespace mivolk {

// What a component's launcher result shows, worked out once per scan instead of on every keystroke.
struct ToolResultTexts {
    QString commandId;
    QString subtitle;      // the category's display name
    QString iconName;      // the "icon" metadata, else the category's symbol
    QString invokeCommand; // "/" or "@" and the name
    std::optional<QString> projectName;

    static ToolResultTexts of(const ToolItem &tool);
};

// The components of the last background scan that was stored (one that found nothing because a folder could not be
// read is not): the global tools and the project tools. Both lists change together, so a reader sees the old pair or
// the new pair. Safe from any thread; reads are cheap copies of implicitly shared lists.
class ToolsManager {
public:
    // The global tools followed by the project tools.
    QList<ToolItem> tools() const;
    QList<ToolItem> globalTools() const;
    // The same snapshot as globalTools(), for GUI-thread readers; it never waits for a scan.
    QList<ToolItem> globalToolsSync() const { return globalTools(); }
    QList<ToolItem> projectTools() const;
    // tools() with each component's lower-cased search texts at the same index, made once per refresh.
    struct Snapshot {
        QList<ToolItem> tools;
        QList<ToolSearchKey> keys;
        QList<ToolResultTexts> texts;
        // The empty-query catalog's grouping: per section of the catalog, the indexes of its tools in stored order.
        std::array<QList<qsizetype>, ToolCatalogGrouper::kSectionCount> catalog;
    };
    Snapshot snapshot() const;

    // Moves on with every refresh: results built from the tools at one revision stay valid while it lasts.
    std::uint64_t revision() const;

    // Project components become tool items with new ids, same order, "projectName" kept.
    void refreshAll(const QList<ToolItem> &globalItems, const QList<ProjectComponent> &projectComponents);

private:
    mutable std::mutex m_mutex;
    QList<ToolItem> m_cachedGlobalTools;
    QList<ToolItem> m_cachedProjectTools;
    QList<ToolItem> m_allTools; // built once per refresh so that every search reads it without copying
    QList<ToolSearchKey> m_allKeys;
    QList<ToolResultTexts> m_allTexts;
    std::array<QList<qsizetype>, ToolCatalogGrouper::kSectionCount> m_catalog;
    std::uint64_t m_revision = 0;
};

// Whether the background scan runs, for the launcher view. Lives on the GUI thread; setIsScanning there only.
class ToolsScanState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
public:
    using QObject::QObject;

    bool isScanning() const { return m_isScanning; }
    void setIsScanning(bool scanning);

Q_SIGNALS:
    void isScanningChanged(bool isScanning);

private:
    bool m_isScanning = false;
};

} // namespace mivolk
