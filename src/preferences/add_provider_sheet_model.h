#pragma once

#include "config/provider_template.h"
#include "config/tool_model.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace mivolk {

// The sheet that makes a new provider from a name and a template: the folders it will list, and the provider
// itself. A plain value; the sheet reads it again after every change.
class AddProviderSheetModel {
public:
    struct PreviewItem {
        ToolCategory category;
        QString path;
        bool operator==(const PreviewItem &) const = default;
    };

    explicit AddProviderSheetModel(QString homeDirectory);

    QString providerName;
    ProviderTemplate selectedTemplate = ProviderTemplate::empty;

    // The template's folders for the name as typed, by category raw value ("agent" first), each list in order.
    QList<PreviewItem> previewItems() const;
    // "No paths (empty provider)" is shown in place of the preview.
    bool showsEmptyProviderNote() const;
    // The trimmed name is not empty, and is one folder name (no "/", not "." or "..") so its folders stay under
    // the home folder.
    bool canAdd() const;
    // A new, switched-off provider named with the trimmed name; none while canAdd() is false.
    std::optional<ProviderConfig> makeProvider() const;
    const QString &homeDirectory() const { return m_homeDirectory; }

private:
    QString m_homeDirectory;
};

} // namespace mivolk
