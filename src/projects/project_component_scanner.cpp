#include "projects/project_component_scanner.h"

#include "base/path_utils.h"
#include "search/frontmatter_parser.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <QtCore/QStringDecoder>

#include <optional>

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

// The whole file as strict UTF-8; nullopt when it cannot be read or is not UTF-8. Only regular files are opened: a
// pipe named like a component would block the scan until something writes to it.
std::optional<QString> readUtf8(const QString &path)
{
    if (!QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

ProjectComponent makeComponent(const QString &name, ToolCategory category, const QString &path,
                               const QString &providerId, QMap<QString, QString> metadata = {})
{
    return ProjectComponent{QUuid::createUuid(), name, category, path, providerId, std::move(metadata)};
}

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
        // Hidden entries are left out by the listing itself.
        QDirIterator it(categoryFolder, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            it.next();
            const QString name = it.fileName();
            if (name.startsWith(QLatin1Char('.'))) {
                continue;
            }
            scanEntry(it.filePath(), name, shape);
        }
    }

private:
    void scanEntry(const QString &path, const QString &name, ComponentSourceShape shape)
    {
        if (shape == ComponentSourceShape::file) {
            scanFileEntry(path, name);
            return;
        }
        const QFileInfo info(path); // links followed: a linked component folder is a folder
        if (!info.exists()) {
            return;
        }
        if (!info.isDir()) {
            if (shape == ComponentSourceShape::fileOrFolder) {
                scanFileEntry(path, name);
            }
            return;
        }
        if (const auto entry = entryFilePath(path)) {
            scanMarkdownFile(*entry, name);
        } else if (shape == ComponentSourceShape::fileOrFolder &&
                   (m_category == ToolCategory::rule || m_rules.providerId() == u"antigravity")) {
            m_out.append(makeComponent(name, m_category, path, m_rules.providerId()));
        }
    }

    // For file-shaped entries only the name decides.
    void scanFileEntry(const QString &path, const QString &name)
    {
        if (isMarkdownName(name)) {
            scanMarkdownFile(path, std::nullopt);
        } else if (isStructuredName(name)) {
            scanStructuredFile(path);
        }
    }

    std::optional<QString> entryFilePath(const QString &folder) const
    {
        QStringList candidates;
        if (const auto required = m_rules.requiredEntryFile(m_category)) {
            candidates = {*required, required->toLower(), required->toUpper()};
        } else if (m_category == ToolCategory::skill) {
            candidates = {QStringLiteral("SKILL.md"), QStringLiteral("skill.md")};
        } else if (m_category == ToolCategory::workflow) {
            candidates = {QStringLiteral("workflow.md"), QStringLiteral("WORKFLOW.md")};
        }
        for (const QString &candidate : candidates) {
            const QString path = folder + QLatin1Char('/') + candidate;
            if (QFileInfo::exists(path)) {
                return path;
            }
        }
        return std::nullopt;
    }

    void scanMarkdownFile(const QString &path, const std::optional<QString> &fallbackName)
    {
        if (!QFileInfo(path).isReadable()) {
            return;
        }
        QString name = fallbackName.value_or(nameWithoutExtension(path));
        QMap<QString, QString> metadata;
        if (const auto text = readUtf8(path)) {
            if (const auto frontmatter = FrontmatterParser::parse(*text)) {
                if (frontmatter->name && !frontmatter->name->isEmpty()) {
                    name = *frontmatter->name;
                }
                if (frontmatter->description) {
                    metadata.insert(QStringLiteral("description"), *frontmatter->description);
                }
                if (frontmatter->icon) {
                    metadata.insert(QStringLiteral("icon"), *frontmatter->icon);
                }
            }
        }
        m_out.append(makeComponent(name, m_category, path, m_rules.providerId(), std::move(metadata)));
    }

    // Structured files are listed by name only; their content is not read.
    void scanStructuredFile(const QString &path)
    {
        if (!QFileInfo(path).isReadable()) {
            return;
        }
        m_out.append(makeComponent(nameWithoutExtension(path), m_category, path, m_rules.providerId()));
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
        items.append(ToolItem{QUuid::createUuid(), component.name, component.category, component.path,
                              component.providerId, component.metadata});
    }
    return items;
}

} // namespace mivolk
