#pragma once

#include "config/tool_model.h"
#include "projects/provider_target_paths.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QUuid>

namespace mivolk {

// One component found inside a project.
struct ProjectComponent {
    QUuid id; // fresh on every scan
    QString name;
    ToolCategory category = ToolCategory::skill;
    QString path; // the component's file; for a folder its entry file when it has one, else the folder itself
    QString providerId;
    QMap<QString, QString> metadata; // "description" and "icon" from front matter

    bool operator==(const ProjectComponent &) const = default;
};

// Lists one provider's components in a project, one folder level per category folder. Reads the disk afresh on
// every call; never fails (anything unusable only means fewer components). Safe on any thread.
class ProjectComponentScanner {
public:
    explicit ProjectComponentScanner(ProviderTargetPathDeriver providerPaths);

    // path may begin with "~". A provider root that is itself a symbolic link is not scanned.
    QList<ProjectComponent> scanProject(const QString &path) const;

private:
    ProviderTargetPathDeriver m_providerPaths;
};

// Every project-install provider in its fixed order ("claude", "antigravity", "codex", "cursor", "opencode"),
// duplicates removed. The one way the application lists a project's components.
class MultiProviderProjectScanner {
public:
    explicit MultiProviderProjectScanner(ProviderTargetPaths paths = ProviderTargetPaths());

    // An empty list for a path that is not an existing folder.
    QList<ProjectComponent> scanProject(const QString &path) const;
    // The providers' components concatenated in provider order, duplicates kept.
    QList<ProjectComponent> scanAllProviders(const QString &path) const;
    // Keeps the first component per provider, category and name (exact, case-sensitive); order kept.
    static QList<ProjectComponent> deduplicateComponents(const QList<ProjectComponent> &components);

private:
    ProviderTargetPaths m_paths;
};

struct ProjectToolItemAdapter {
    // One ToolItem per component, same order, each with a new id.
    static QList<ToolItem> toToolItems(const QList<ProjectComponent> &components);
};

} // namespace mivolk
