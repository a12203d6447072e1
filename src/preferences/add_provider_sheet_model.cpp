/*
 * Derives a new provider and its preview from the public name and template fields plus the home
 * folder given at construction. previewItems flattens the template's category-to-folders map into
 * one list; canAdd gates makeProvider on the trimmed name. Nothing is cached: every call
 * recomputes from the current fields.
 */
#include "preferences/add_provider_sheet_model.h"

#include "base/path_utils.h"

#include <algorithm>

namespace mivolk {

AddProviderSheetModel::AddProviderSheetModel(QString homeDirectory) : m_homeDirectory(std::move(homeDirectory)) {}

QList<AddProviderSheetModel::PreviewItem> AddProviderSheetModel::previewItems() const
{
    QList<PreviewItem> items;
    const QMap<ToolCategory, QStringList> paths =
        templateCategoryPaths(selectedTemplate, providerName, m_homeDirectory);
    for (auto it = paths.cbegin(); it != paths.cend(); ++it) {
        for (const QString &path : it.value()) {
            items.append({it.key(), path});
        }
    }
    // QMap walks its keys in the enum's order; the stable sort reorders by the category's text
    // while keeping each category's folders in the order the template gave them.
    std::ranges::stable_sort(items, {}, [](const PreviewItem &item) { return toString(item.category); });
    return items;
}

bool AddProviderSheetModel::showsEmptyProviderNote() const
{
    // Builds the preview again; a template that yields no folders counts only when it is the empty
    // template.
    return selectedTemplate == ProviderTemplate::empty && previewItems().isEmpty();
}

bool AddProviderSheetModel::canAdd() const
{
    return isSinglePathComponent(providerName.trimmed());
}

std::optional<ProviderConfig> AddProviderSheetModel::makeProvider() const
{
    if (!canAdd()) {
        return std::nullopt;
    }
    // The trimmed name is passed on, so " tools " and "tools" make the same provider.
    return makeProviderConfig(selectedTemplate, providerName.trimmed(), m_homeDirectory);
}

} // namespace mivolk
