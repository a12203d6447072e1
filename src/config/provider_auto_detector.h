#pragma once

#include "config/tool_model.h"

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace mivolk {

// Lists the names of a folder's immediate sub-folders; replaceable so that detection can run on a fake tree.
class DirectoryScanner {
public:
    virtual ~DirectoryScanner() = default;
    virtual QStringList subdirectories(const QString &path) const = 0;
};

// The real file system: hidden entries included, links to folders count as folders, listing order kept; a
// missing or unlistable folder gives an empty list.
class DefaultDirectoryScanner final : public DirectoryScanner {
public:
    QStringList subdirectories(const QString &path) const override;
};

// Suggests folders for a provider that has none: the category folders ("skills", "agents", ...) that exist in
// "<home>/.<provider id>". Reads only; blocking.
class ProviderAutoDetector {
public:
    ProviderAutoDetector(const DirectoryScanner &scanner, QString homeDirectory);

    QMap<ToolCategory, QString> detect(const QString &providerId) const;

private:
    const DirectoryScanner &m_scanner;
    QString m_homeDirectory;
};

} // namespace mivolk
