#include "projects/project_component_scanner.h"

#include "base/parallel_chunks.h"
#include "base/path_utils.h"
#include "projects/component_entry_files.h"
#include "projects/frontmatter_reader.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>

#include <optional>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace mivolk {

namespace {

bool isMarkdownName(const QString &name)
{
    return name.endsWith(QLatin1StringView(".md"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1StringView(".mdc"), Qt::CaseInsensitive);
}

bool isStructuredName(const QString &name)
{
    return name.endsWith(QLatin1StringView(".toml"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1StringView(".json"), Qt::CaseInsensitive);
}

// The last path component without its last extension: release.notes.md gives release.notes.
QString nameWithoutExtension(const QString &path)
{
    return QFileInfo(path).completeBaseName();
}

ProjectComponent makeComponent(const QString &name, ToolCategory category, const QString &path,
                               const QString &providerId, QMap<QString, QString> metadata = {})
{
    return ProjectComponent{QUuid::createUuid(), name, category, path, providerId, std::move(metadata)};
}

// Opens a component file for reading without blocking (a pipe named like a component reads as empty); -1 on failure.
int openComponentFile(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// The entries of one category folder, read in parallel and kept in listing order.
class CategoryScan {
public:
    CategoryScan(const ProviderTargetPathDeriving &rules, ToolCategory category, QList<ProjectComponent> &out)
        : m_rules(rules), m_category(category), m_out(out)
    {
    }

    void scanFolder(const QString &categoryFolder)
    {
        if (!QFileInfo(categoryFolder).isReadable()) {
            return;
        }
        const ComponentSourceShape shape = m_rules.sourceShape(m_category);
        // The listing's own entry types answer "file or folder" for all but links, without a further look.
        std::vector<QFileInfo> entries;
        QDirIterator it(categoryFolder, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            it.next();
            if (!it.fileName().startsWith(QLatin1Char('.'))) {
                entries.push_back(it.fileInfo());
            }
        }
        std::vector<std::optional<ProjectComponent>> found(entries.size());
        forEachChunk(qsizetype(entries.size()), 32, [&](qsizetype begin, qsizetype end) {
            for (qsizetype i = begin; i < end; ++i) {
                found[size_t(i)] = scanEntry(entries[size_t(i)], shape);
            }
        });
        for (auto &component : found) {
            if (component) {
                m_out.append(std::move(*component));
            }
        }
    }

private:
    std::optional<ProjectComponent> scanEntry(const QFileInfo &info, ComponentSourceShape shape) const
    {
        const QString path = info.filePath();
        const QString name = info.fileName();
        if (shape == ComponentSourceShape::file) {
            return scanFileEntry(path, name);
        }
        // Links followed: a linked component folder is a folder.
        if (!info.exists()) {
            return std::nullopt;
        }
        if (!info.isDir()) {
            if (shape == ComponentSourceShape::fileOrFolder) {
                return scanFileEntry(path, name);
            }
            return std::nullopt;
        }
        if (const auto entry = openEntryFile(path)) {
            return scanMarkdownFile(entry->first, name, entry->second);
        }
        if (shape == ComponentSourceShape::fileOrFolder &&
            (m_category == ToolCategory::rule || m_rules.providerId() == u"antigravity")) {
            return makeComponent(name, m_category, path, m_rules.providerId());
        }
        return std::nullopt;
    }

    // For file-shaped entries only the name decides.
    std::optional<ProjectComponent> scanFileEntry(const QString &path, const QString &name) const
    {
        if (isMarkdownName(name)) {
            return scanMarkdownFile(path, std::nullopt, openComponentFile(path));
        }
        if (isStructuredName(name)) {
            return scanStructuredFile(path);
        }
        return std::nullopt;
    }

    // The folder's entry file, opened: the open is the existence check. An entry file that is there but can't be
    // opened comes back with -1.
    std::optional<std::pair<QString, int>> openEntryFile(const QString &folder) const
    {
        QStringList candidates;
        if (const auto required = m_rules.requiredEntryFile(m_category)) {
            candidates = {*required, required->toLower(), required->toUpper()};
        } else if (m_category == ToolCategory::skill || m_category == ToolCategory::workflow) {
            // Skills are looked for as "SKILL.md" first, workflows as "workflow.md"; then the other spelling.
            const QString entry = *componentFolderEntryFile(m_category);
            const QString upper = upperCasedStem(entry);
            candidates = m_category == ToolCategory::skill ? QStringList{upper, entry} : QStringList{entry, upper};
        }
        for (const QString &candidate : candidates) {
            const QString path = folder + QLatin1Char('/') + candidate;
            const int fd = openComponentFile(path);
            if (fd >= 0 || (errno != ENOENT && errno != ENOTDIR && errno != ELOOP)) {
                return std::pair(path, fd);
            }
        }
        return std::nullopt;
    }

    // Reads only as far as the front matter goes. fd is the file opened for reading (closed here), -1 when it could
    // not be opened: an unreadable component is left out.
    std::optional<ProjectComponent> scanMarkdownFile(const QString &path, const std::optional<QString> &fallbackName,
                                                     int fd) const
    {
        if (fd < 0) {
            return std::nullopt;
        }
        QString name = fallbackName.value_or(nameWithoutExtension(path));
        QMap<QString, QString> metadata;
        if (const auto frontmatter = FrontmatterReader::read(fd, path); frontmatter && *frontmatter) {
            FrontmatterReader::apply(**frontmatter, name, metadata);
        }
        ::close(fd);
        return makeComponent(name, m_category, path, m_rules.providerId(), std::move(metadata));
    }

    // Structured files are listed by name only; their content is not read.
    std::optional<ProjectComponent> scanStructuredFile(const QString &path) const
    {
        if (!QFileInfo(path).isReadable()) {
            return std::nullopt;
        }
        return makeComponent(nameWithoutExtension(path), m_category, path, m_rules.providerId());
    }

    const ProviderTargetPathDeriving &m_rules;
    ToolCategory m_category;
    QList<ProjectComponent> &m_out;
};

} // namespace

ProjectComponentScanner::ProjectComponentScanner(ProviderTargetPathDeriver providerPaths)
    : m_providerPaths(std::move(providerPaths))
{
}

QList<ProjectComponent> ProjectComponentScanner::scanProject(const QString &path) const
{
    QList<ProjectComponent> components;
    const QString project = expandTilde(path);
    if (!m_providerPaths || !QFileInfo(project).isDir()) {
        return components;
    }
    // A linked provider folder is not scanned; a provider whose root is the project folder itself (Codex) is, also
    // when the project was given through a link.
    const QString rootPath = m_providerPaths->providerRoot(project);
    const QFileInfo providerRoot(rootPath);
    const bool isProjectItself = standardizedPath(rootPath) == standardizedPath(project);
    if ((providerRoot.isSymLink() && !isProjectItself) || !providerRoot.isDir()) {
        return components;
    }
    for (const ToolCategory category : kAllToolCategories) {
        CategoryScan scan(*m_providerPaths, category, components);
        for (const QString &folder : m_providerPaths->sourceCategoryFolders(category, project)) {
            scan.scanFolder(folder);
        }
    }
    return components;
}

MultiProviderProjectScanner::MultiProviderProjectScanner(ProviderTargetPaths paths) : m_paths(std::move(paths)) {}

QList<ProjectComponent> MultiProviderProjectScanner::scanProject(const QString &path) const
{
    const QString project = expandTilde(path);
    if (!QFileInfo(project).isDir()) {
        return {};
    }
    return deduplicateComponents(scanAllProviders(project));
}

QList<ProjectComponent> MultiProviderProjectScanner::scanAllProviders(const QString &path) const
{
    QList<ProjectComponent> components;
    for (const auto &[id, resolver] : m_paths.projectInstallResolvers()) {
        components.append(ProjectComponentScanner(resolver).scanProject(path));
    }
    return components;
}

QList<ProjectComponent> MultiProviderProjectScanner::deduplicateComponents(const QList<ProjectComponent> &components)
{
    QList<ProjectComponent> unique;
    unique.reserve(components.size());
    QSet<QString> seen;
    seen.reserve(components.size());
    for (const ProjectComponent &component : components) {
        const QString key =
            component.providerId + QLatin1Char(':') + toString(component.category) + QLatin1Char(':') + component.name;
        if (!seen.contains(key)) {
            seen.insert(key);
            unique.append(component);
        }
    }
    return unique;
}

QList<ToolItem> ProjectToolItemAdapter::toToolItems(const QList<ProjectComponent> &components)
{
    QList<ToolItem> items;
    items.reserve(components.size());
    for (const ProjectComponent &component : components) {
        items.append(ToolItem{QUuid::createUuid(),
                              component.name,
                              component.category,
                              component.path,
                              component.providerId,
                              component.metadata,
                              {}});
    }
    return items;
}

} // namespace mivolk
