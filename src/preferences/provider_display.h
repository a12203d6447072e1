#pragma once

#include "config/tool_model.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>

namespace mivolk {

// How the Providers tab lists and describes providers and their folders. Pure functions: no file is touched.

// Enabled providers first, then disabled ones, each group in list order.
QList<ProviderConfig> sortProvidersEnabledFirst(const QList<ProviderConfig> &providers);

// "hermes" in any letter case: listed, but it cannot be switched on or edited yet.
bool isComingSoon(const ProviderConfig &provider);
// "gemini" (id or name, any letter case) is never listed; it stays in the file.
bool isHiddenProvider(const ProviderConfig &provider);
// What the tab lists, in its order: enabled first, hidden ones left out.
QList<ProviderConfig> displayableProviders(const QList<ProviderConfig> &providers);

// A path shown with a leading home folder written "~"; only a whole leading folder is replaced.
QString abbreviatePath(const QString &path, const QString &homeDirectory);
// The same with the user's home folder.
QString abbreviatePath(const QString &path);

// The categories with at least one folder, and those with none, both in category order.
QList<ToolCategory> populatedCategories(const ProviderConfig &provider);
QList<ToolCategory> emptyCategories(const ProviderConfig &provider);
bool hasNoPaths(const ProviderConfig &provider);

// Every path of every category, duplicates kept.
QStringList allPaths(const ProviderConfig &provider);
QStringList allPaths(const QList<ProviderConfig> &providers);

// How many distinct folders of the provider are in invalidPaths.
qsizetype invalidPathCount(const ProviderConfig &provider, const QSet<QString> &invalidPaths);
// "3 Invalid Paths" (no singular form).
QString invalidPathsText(qsizetype count);

// The folder panel's title: "Select folder for " + what the folder is for.
QString folderPanelMessage(const QString &forWhat);

// The category a folder browsed in the empty state goes to: the first one without folders.
std::optional<ToolCategory> browseTargetCategory(const ProviderConfig &provider);

// The suggestions of the empty state: the category folders found in the provider's hidden folder, shown as chips in
// the order of their raw values ("agent", "command", "rule", "skill", "workflow"). A chip clicked leaves the list.
class ProviderSuggestions {
public:
    struct Chip {
        ToolCategory category;
        QString path;  // absolute, as handed to the tab
        QString label; // "Skill: ~/.claude/skills"
    };

    ProviderSuggestions() = default;
    ProviderSuggestions(const QMap<ToolCategory, QString> &detected, QString homeDirectory);

    bool isEmpty() const { return m_detected.isEmpty(); }
    QList<Chip> chips() const;
    // Removes the category's chip and answers it; none when it is not there.
    std::optional<Chip> take(ToolCategory category);

    // The chip's text: the display name, ": ", and the path with every occurrence of the home folder as "~".
    static QString chipLabel(ToolCategory category, const QString &path, const QString &homeDirectory);

private:
    QMap<ToolCategory, QString> m_detected;
    QString m_homeDirectory;
};

} // namespace mivolk
