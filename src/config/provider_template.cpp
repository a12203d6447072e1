/*
 * Turns a ProviderTemplate into its label and back, and builds the starting folders of a provider
 * the user adds. The template picks the categories, and the provider's name picks the folder under
 * the home directory. makeProviderConfig wraps those folders with a fresh id, disabled.
 */
#include "config/provider_template.h"

#include "base/stored_text.h"
#include "config/category_folder.h"

namespace mivolk {

QString toString(ProviderTemplate providerTemplate)
{
    // providerTemplateFromString matches labels against these exact texts, so changing one changes
    // which labels parse.
    switch (providerTemplate) {
    case ProviderTemplate::claudeCode:
        return QStringLiteral("Claude Code");
    case ProviderTemplate::cursor:
        return QStringLiteral("Cursor");
    case ProviderTemplate::codex:
        return QStringLiteral("Codex");
    case ProviderTemplate::openCode:
        return QStringLiteral("OpenCode");
    case ProviderTemplate::empty:
        return QStringLiteral("Empty");
    }
    return {};
}

std::optional<ProviderTemplate> providerTemplateFromString(const QString &label)
{
    for (ProviderTemplate providerTemplate : kAllProviderTemplates) {
        if (toString(providerTemplate) == label) {
            return providerTemplate;
        }
    }
    return std::nullopt;
}

QList<ToolCategory> templateCategories(ProviderTemplate providerTemplate)
{
    switch (providerTemplate) {
    case ProviderTemplate::cursor:
        // Cursor gets every category, in kAllToolCategories order; the other named templates get
        // these four, and empty gets none.
        return {kAllToolCategories.begin(), kAllToolCategories.end()};
    case ProviderTemplate::claudeCode:
    case ProviderTemplate::codex:
    case ProviderTemplate::openCode:
        return {ToolCategory::skill, ToolCategory::agent, ToolCategory::command, ToolCategory::workflow};
    case ProviderTemplate::empty:
        return {};
    }
    return {};
}

QMap<ToolCategory, QStringList> templateCategoryPaths(ProviderTemplate providerTemplate, const QString &name,
                                                      const QString &homeDirectory)
{
    // Example: name "Claude Code" with home "/home/u" gives slug "claudecode" and base
    // "/home/u/.claudecode/", to which each category's folder name is added.
    QString slug = name.toLower();
    slug.remove(QLatin1Char(' ')); // only U+0020; other characters stay
    const QString base = homeDirectory + QStringLiteral("/.") + slug + QLatin1Char('/');
    QMap<ToolCategory, QStringList> paths;
    for (ToolCategory category : templateCategories(providerTemplate)) {
        // Each category maps to a single path, so an empty template gives an empty map.
        paths.insert(category, {base + categoryFolderName(category)});
    }
    return paths;
}

ProviderConfig makeProviderConfig(ProviderTemplate providerTemplate, const QString &name, const QString &homeDirectory)
{
    // false keeps the new provider disabled until it is switched on.
    return {newUuidText(), name, false, templateCategoryPaths(providerTemplate, name, homeDirectory)};
}

} // namespace mivolk
