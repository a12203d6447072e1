/*
 * Finds which category folders already exist under a provider's hidden home folder. The scanner
 * lists the immediate sub-folders of "<home>/.<id>", and the detector keeps each category whose
 * folder name is among them, mapped to its full path.
 */
#include "config/provider_auto_detector.h"

#include "config/category_folder.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace mivolk {

QStringList DefaultDirectoryScanner::subdirectories(const QString &path) const
{
    // A missing path or a plain file gives an empty list, so detect then finds nothing instead of
    // failing.
    if (!QFileInfo(path).isDir()) {
        return {};
    }
    const QStringList entries =
        QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    QStringList folders;
    for (const QString &entry : entries) {
        // isDir follows symbolic links, so a link that points to a folder is kept as a folder.
        if (QFileInfo(path + QLatin1Char('/') + entry).isDir()) {
            folders.append(entry);
        }
    }
    return folders;
}

ProviderAutoDetector::ProviderAutoDetector(const DirectoryScanner &scanner, QString homeDirectory)
    : m_scanner(scanner), m_homeDirectory(std::move(homeDirectory))
{
}

QMap<ToolCategory, QString> ProviderAutoDetector::detect(const QString &providerId) const
{
    // Example: home "/Users/a" and id "codex" give the root "/Users/a/.codex", and a listed
    // "skills" folder maps to "/Users/a/.codex/skills".
    const QString root = m_homeDirectory + QStringLiteral("/.") + providerId;
    const QStringList names = m_scanner.subdirectories(root);
    QMap<ToolCategory, QString> found;
    for (ToolCategory category : kAllToolCategories) {
        const QString folder = categoryFolderName(category);
        if (names.contains(folder)) {
            found.insert(category, root + QLatin1Char('/') + folder);
        }
    }
    return found;
}

} // namespace mivolk
