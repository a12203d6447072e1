/*
 * Turns a provider identifier, a component category and a project root into the folders and exact
 * paths where that provider keeps the project's components. ProviderTargetPaths::resolver picks a
 * deriver for an identifier, and callers ask it for providerRoot, categoryFolder or
 * destinationURL. The hidden-folder providers and Antigravity share markdownProviderDestination
 * for file-versus-folder decisions, while Codex and Claude Code override parts of it. Four
 * derivers are function-local singletons shared by all callers; the Antigravity one is built per
 * call and re-reads its root name for every path. ProviderRulesCache memoizes lookups per
 * identifier for long runs.
 */
#include "projects/provider_target_paths.h"

#include "base/app_logger.h"
#include "config/category_folder.h"
#include "config/mivolk_settings.h"
#include "projects/component_entry_files.h"
#include "projects/project_paths.h"

#include <QtCore/QFileInfo>

#include <mutex>

namespace mivolk {

namespace {

const QLoggingCategory &logger()
{
    // Initialized once on first use; C++ guarantees this initialization is thread-safe, so later
    // calls skip the logger lookup.
    static const QLoggingCategory &category = AppLogger::logger(QStringLiteral("ProviderTargetPaths"));
    return category;
}

bool endsWithAny(const QString &name, std::initializer_list<const char *> suffixes)
{
    // The comparison is case-sensitive: "notes.MD" does not match ".md".
    for (const char *suffix : suffixes) {
        if (name.endsWith(QLatin1String(suffix))) {
            return true;
        }
    }
    return false;
}

// Names of agents and commands of the providers that keep them as markdown files.
QString markdownFileName(const QString &sourceName)
{
    // "review" becomes "review.md" and "review.md" stays as it is. The check is case-sensitive, so
    // "review.MD" becomes "review.MD.md".
    return sourceName.endsWith(QLatin1String(".md")) ? sourceName : sourceName + QStringLiteral(".md");
}

// Unmarked names take the category's definite shape; a name of an either-shaped category counts as a file.
bool unmarkedIsFolder(ToolCategory category)
{
    return category == ToolCategory::skill;
}

QString dottedFolder(const QString &projectRoot, const QString &hiddenFolder, ToolCategory category)
{
    // Trailing slashes are stripped from the root first. For example, "/p/" with ".cursor" gives
    // "/p/.cursor/" followed by the category's folder name.
    return joinPath(joinPath(withoutTrailingSlashes(projectRoot), hiddenFolder), categoryFolderName(category));
}

// The rules of the providers that name rules "<name>.md"/"<name>.mdc" as files and anything else as a folder.
ComponentDestination markdownProviderDestination(const QString &categoryFolder, ToolCategory category,
                                                 const QString &sourceName)
{
    // The switch covers every enumerator without a default, so skills and workflows leave it and
    // reach the shared return below.
    switch (category) {
    case ToolCategory::agent:
    case ToolCategory::command:
        return {joinPath(categoryFolder, markdownFileName(sourceName)), false};
    case ToolCategory::rule:
        // "style.mdc" is a file destination and "style" a folder destination; the suffix match is
        // case-sensitive.
        return {joinPath(categoryFolder, sourceName), !endsWithAny(sourceName, {".md", ".mdc"})};
    case ToolCategory::skill:
    case ToolCategory::workflow:
        break;
    }
    // Skills become folders and workflows files, both keeping the name unchanged.
    return {joinPath(categoryFolder, sourceName), unmarkedIsFolder(category)};
}

} // namespace

// MARK: errors

ProviderTargetPathsError ProviderTargetPathsError::unsupportedProvider(const QString &providerId)
{
    // The category is only filler for this kind; errorDescription does not read it.
    return {Kind::unsupportedProvider, providerId, ToolCategory::skill, {}};
}

ProviderTargetPathsError ProviderTargetPathsError::unsupportedCategory(const QString &providerId, ToolCategory category)
{
    return {Kind::unsupportedCategory, providerId, category, {}};
}

ProviderTargetPathsError ProviderTargetPathsError::missingRequiredEntryFile(const QString &provider,
                                                                            ToolCategory category,
                                                                            const QString &requiredFile)
{
    return {Kind::missingRequiredEntryFile, provider, category, requiredFile};
}

QString errorDescription(const ProviderTargetPathsError &error)
{
    switch (error.kind) {
    case ProviderTargetPathsError::Kind::unsupportedProvider:
        return QStringLiteral("Unsupported provider: ") + error.providerId;
    case ProviderTargetPathsError::Kind::unsupportedCategory:
        return QStringLiteral("Provider ") + error.providerId + QStringLiteral(" does not support ") +
               displayName(error.category) + QStringLiteral(" Project installs");
    case ProviderTargetPathsError::Kind::missingRequiredEntryFile:
        return QStringLiteral("Provider ") + error.providerId + QLatin1Char(' ') + displayName(error.category) +
               QStringLiteral(" requires ") + error.requiredFile + QStringLiteral(" in source folder");
    }
    // Reached only for a kind value outside the enumeration, which yields an empty description.
    return {};
}

// MARK: operations shared by every deriver

ComponentSourceShape defaultSourceShape(ToolCategory category)
{
    // Serves both as the base-class answer and as the shape for providers that have no rules at
    // all.
    switch (category) {
    case ToolCategory::skill:
        return ComponentSourceShape::folder;
    case ToolCategory::agent:
    case ToolCategory::command:
        return ComponentSourceShape::file;
    case ToolCategory::workflow:
    case ToolCategory::rule:
        break;
    }
    return ComponentSourceShape::fileOrFolder;
}

ComponentSourceShape ProviderTargetPathDeriving::sourceShape(ToolCategory category) const
{
    return defaultSourceShape(category);
}

std::optional<QString> ProviderTargetPathDeriving::requiredEntryFile(ToolCategory) const
{
    return std::nullopt;
}

std::expected<void, ProviderTargetPathsError> ProviderTargetPathDeriving::validateSource(const QString &,
                                                                                         ToolCategory) const
{
    return {};
}

QStringList ProviderTargetPathDeriving::sourceCategoryFolders(ToolCategory category, const QString &projectRoot) const
{
    return {categoryFolder(category, projectRoot)};
}

bool ProviderTargetPathDeriving::supportsCategory(ToolCategory category) const
{
    // Probes with a dummy name and root; the probe is path arithmetic only, so nothing under
    // "/tmp" is touched.
    const auto destination = destinationURL(category, QStringLiteral("support-check"), QStringLiteral("/tmp"));
    // Only an unsupportedCategory error counts as unsupported. A success, or any other error kind,
    // reports the category as supported.
    return destination || destination.error().kind != ProviderTargetPathsError::Kind::unsupportedCategory;
}

QString ProviderTargetPathDeriving::destinationForCopy(const QString &sourcePath, ComponentSourceShape shape,
                                                       ToolCategory category) const
{
    // File-shaped and either-shaped sources pass through unchanged.
    if (shape != ComponentSourceShape::folder) {
        return sourcePath;
    }
    const std::optional<QString> entryFile = requiredEntryFile(category);
    // The match ignores case. With Antigravity skills, "/src/foo/skill.md" becomes "/src/foo". A
    // deriver with no required entry file returns the path as given.
    if (entryFile && lastPathComponent(sourcePath).toLower() == entryFile->toLower()) {
        return deletingLastPathComponent(sourcePath);
    }
    return sourcePath;
}

QString ProviderTargetPathDeriving::effectiveSourceURL(const QString &path, ToolCategory category) const
{
    const ComponentSourceShape shape = sourceShape(category);
    const QString last = lastPathComponent(path).toLower();
    bool namesEntryFile = false;
    // A provider's own required entry file takes precedence. Without one, the entry-file name for
    // the category comes from componentFolderEntryFile, compared against the lower-cased last
    // component.
    if (const std::optional<QString> entryFile = requiredEntryFile(category)) {
        namesEntryFile = last == entryFile->toLower();
    } else {
        // A path that ends in a workflow's entry file stands for its folder for rules too.
        const ToolCategory entryCategory = category == ToolCategory::rule ? ToolCategory::workflow : category;
        namesEntryFile = last == componentFolderEntryFile(entryCategory);
    }
    // File-shaped categories keep the path even when its last component matches, so an agent file
    // is never replaced by its folder. For example, the Antigravity skill path
    // "/x/my-skill/SKILL.md" becomes "/x/my-skill".
    if (shape != ComponentSourceShape::file && namesEntryFile) {
        return deletingLastPathComponent(path);
    }
    return path;
}

QString ProviderTargetPathDeriving::extractSourceName(const QString &path, ToolCategory category) const
{
    // Continuing the example, "/x/my-skill/SKILL.md" yields "my-skill", the name that
    // destinationURL then places in the category folder.
    return lastPathComponent(effectiveSourceURL(path, category));
}

// MARK: providers with one hidden folder

HiddenFolderProviderTargetPaths::HiddenFolderProviderTargetPaths(QString providerId, QString hiddenFolder)
    : m_providerId(std::move(providerId)), m_hiddenFolder(std::move(hiddenFolder))
{
}

QString HiddenFolderProviderTargetPaths::providerRoot(const QString &projectRoot) const
{
    // "/p/" with ".claude" gives "/p/.claude".
    return joinPath(withoutTrailingSlashes(projectRoot), m_hiddenFolder);
}

QString HiddenFolderProviderTargetPaths::categoryFolder(ToolCategory category, const QString &projectRoot) const
{
    return dottedFolder(projectRoot, m_hiddenFolder, category);
}

std::expected<ComponentDestination, ProviderTargetPathsError>
HiddenFolderProviderTargetPaths::destinationURL(ToolCategory category, const QString &sourceName,
                                                const QString &projectRoot) const
{
    return markdownProviderDestination(categoryFolder(category, projectRoot), category, sourceName);
}

ClaudeCodeProviderTargetPaths::ClaudeCodeProviderTargetPaths()
    : HiddenFolderProviderTargetPaths(QStringLiteral("claude"), QStringLiteral(".claude"))
{
}

std::expected<ComponentDestination, ProviderTargetPathsError>
ClaudeCodeProviderTargetPaths::destinationURL(ToolCategory category, const QString &sourceName,
                                              const QString &projectRoot) const
{
    // Claude Code rules are always files named exactly as given, whereas the shared rules turn a
    // name without ".md"/".mdc" into a folder.
    if (category == ToolCategory::rule) {
        return ComponentDestination{joinPath(categoryFolder(category, projectRoot), sourceName), false};
    }
    return HiddenFolderProviderTargetPaths::destinationURL(category, sourceName, projectRoot);
}

CursorProviderTargetPaths::CursorProviderTargetPaths()
    : HiddenFolderProviderTargetPaths(QStringLiteral("cursor"), QStringLiteral(".cursor"))
{
}

OpenCodeProviderTargetPaths::OpenCodeProviderTargetPaths()
    : HiddenFolderProviderTargetPaths(QStringLiteral("opencode"), QStringLiteral(".opencode"))
{
}

CodexProviderTargetPaths::CodexProviderTargetPaths()
    : HiddenFolderProviderTargetPaths(QStringLiteral("codex"), QStringLiteral(".codex"))
{
}

// MARK: Antigravity

AntigravityProviderTargetPaths::AntigravityProviderTargetPaths(std::optional<QString> overrideRoot,
                                                               AntigravityRootNameSource rootNameSource)
    : m_overrideRoot(std::move(overrideRoot)), m_rootNameSource(std::move(rootNameSource))
{
}

QString AntigravityProviderTargetPaths::rootName() const
{
    if (m_overrideRoot) {
        return *m_overrideRoot;
    }
    const QString fallback = QString::fromLatin1(kDefaultAntigravityRootName);
    // Without a source the default name is used. The source is called on every path computation,
    // so a changed setting takes effect at once.
    const QString name = m_rootNameSource ? m_rootNameSource() : fallback;
    if (isValidAntigravityRootName(name)) {
        return name;
    }
    // A root name that is not one folder name would send writes outside the project: use the default. Said once
    // per bad value, since this runs for every path.
    static std::mutex mutex;
    static std::optional<QString> lastReported;
    std::lock_guard lock(mutex);
    // A warning is logged only when the bad value differs from the last one reported. Repeating
    // "a/b" logs once, while alternating "a/b" and "c/d" logs every time.
    if (lastReported != name) {
        lastReported = name;
        qCWarning(logger()).noquote() << "⚠️ Ignoring Antigravity root name" << name
                                      << "(not one folder name); using" << fallback;
    }
    return fallback;
}

QString AntigravityProviderTargetPaths::providerRoot(const QString &projectRoot) const
{
    return joinPath(withoutTrailingSlashes(projectRoot), rootName());
}

QString AntigravityProviderTargetPaths::categoryFolder(ToolCategory category, const QString &projectRoot) const
{
    // The category folders hang off the configured root name, not a fixed hidden folder.
    return joinPath(providerRoot(projectRoot), categoryFolderName(category));
}

std::expected<ComponentDestination, ProviderTargetPathsError>
AntigravityProviderTargetPaths::destinationURL(ToolCategory category, const QString &sourceName,
                                               const QString &projectRoot) const
{
    return markdownProviderDestination(categoryFolder(category, projectRoot), category, sourceName);
}

std::optional<QString> AntigravityProviderTargetPaths::requiredEntryFile(ToolCategory category) const
{
    // Only skills need an entry file; the exact spelling here is what validateSource checks on
    // disk.
    if (category == ToolCategory::skill) {
        return QStringLiteral("SKILL.md");
    }
    return std::nullopt;
}

std::expected<void, ProviderTargetPathsError>
AntigravityProviderTargetPaths::validateSource(const QString &folderPath, ToolCategory category) const
{
    if (category != ToolCategory::skill) {
        return {};
    }
    // This is the one check in the rules that touches the file system. Non-skill categories pass
    // without any check.
    if (QFileInfo::exists(joinPath(folderPath, QStringLiteral("SKILL.md")))) {
        return {};
    }
    return std::unexpected(ProviderTargetPathsError::missingRequiredEntryFile(providerId(), ToolCategory::skill,
                                                                              QStringLiteral("SKILL.md")));
}

QStringList AntigravityProviderTargetPaths::sourceCategoryFolders(ToolCategory category,
                                                                  const QString &projectRoot) const
{
    // The configured root comes first, then R/.agents, so skills kept in either place are listed.
    return {categoryFolder(category, projectRoot), dottedFolder(projectRoot, ".agents", category)};
}

// MARK: Codex

QString CodexProviderTargetPaths::providerRoot(const QString &projectRoot) const
{
    // Codex's provider root is the project root itself, while the inherited categoryFolder still
    // places category folders under R/.codex.
    return withoutTrailingSlashes(projectRoot);
}

std::expected<ComponentDestination, ProviderTargetPathsError>
CodexProviderTargetPaths::destinationURL(ToolCategory category, const QString &sourceName,
                                         const QString &projectRoot) const
{
    const QString folder = categoryFolder(category, projectRoot);
    // The match is case-sensitive. An agent "lint" becomes "lint.toml", while "lint.md" and
    // "lint.json" keep their names; a rule "lint" becomes a folder and "lint.json" a file.
    const bool configFile = endsWithAny(sourceName, {".toml", ".json", ".md"});
    switch (category) {
    case ToolCategory::agent:
    case ToolCategory::command:
        return ComponentDestination{joinPath(folder, configFile ? sourceName : sourceName + QStringLiteral(".toml")),
                                    false};
    case ToolCategory::rule:
        return ComponentDestination{joinPath(folder, sourceName), !configFile};
    case ToolCategory::skill:
    case ToolCategory::workflow:
        break;
    }
    return ComponentDestination{joinPath(folder, sourceName), unmarkedIsFolder(category)};
}

// MARK: lookup

ProviderTargetPaths::ProviderTargetPaths(AntigravityRootNameSource antigravityRootName)
    : m_antigravityRootName(std::move(antigravityRootName))
{
}

const QStringList &ProviderTargetPaths::projectInstallProviderIds()
{
    // projectInstallResolvers returns resolvers in this order.
    static const QStringList ids = {QStringLiteral("claude"), QStringLiteral("antigravity"), QStringLiteral("codex"),
                                    QStringLiteral("cursor"), QStringLiteral("opencode")};
    return ids;
}

ProviderTargetPathDeriver ProviderTargetPaths::claudeCode()
{
    // Created once, with thread-safe initialization; every caller receives a pointer to this same
    // const instance.
    static const ProviderTargetPathDeriver deriver = std::make_shared<const ClaudeCodeProviderTargetPaths>();
    return deriver;
}

ProviderTargetPathDeriver ProviderTargetPaths::codex()
{
    static const ProviderTargetPathDeriver deriver = std::make_shared<const CodexProviderTargetPaths>();
    return deriver;
}

ProviderTargetPathDeriver ProviderTargetPaths::cursor()
{
    static const ProviderTargetPathDeriver deriver = std::make_shared<const CursorProviderTargetPaths>();
    return deriver;
}

ProviderTargetPathDeriver ProviderTargetPaths::openCode()
{
    static const ProviderTargetPathDeriver deriver = std::make_shared<const OpenCodeProviderTargetPaths>();
    return deriver;
}

std::shared_ptr<const AntigravityProviderTargetPaths>
ProviderTargetPaths::antigravity(std::optional<QString> overrideRoot) const
{
    // Built fresh on each call, since the override differs between callers. The instance also
    // carries the root-name source, so it keeps following the setting.
    return std::make_shared<const AntigravityProviderTargetPaths>(std::move(overrideRoot), m_antigravityRootName);
}

std::expected<ProviderTargetPathDeriver, ProviderTargetPathsError>
ProviderTargetPaths::resolver(const QString &providerId, const std::optional<QString> &overrideRoot) const
{
    // The match ignores case, but the error keeps the identifier as the caller wrote it.
    const QString id = providerId.toLower();
    if (id == QLatin1String("claude")) {
        return claudeCode();
    }
    if (id == QLatin1String("antigravity")) {
        return antigravity(overrideRoot);
    }
    if (id == QLatin1String("codex")) {
        return codex();
    }
    if (id == QLatin1String("cursor")) {
        return cursor();
    }
    if (id == QLatin1String("opencode")) {
        return openCode();
    }
    return std::unexpected(ProviderTargetPathsError::unsupportedProvider(providerId));
}

QList<ProviderTargetPaths::NamedResolver> ProviderTargetPaths::projectInstallResolvers() const
{
    QList<NamedResolver> resolvers;
    for (const QString &id : projectInstallProviderIds()) {
        // Each of the five identifiers matches a branch in resolver, so the list holds five
        // entries. No override is passed, so Antigravity follows the setting.
        if (auto found = resolver(id)) {
            resolvers.append({id, *found});
        }
    }
    return resolvers;
}

const ProviderTargetPathDeriving *ProviderRulesCache::rules(const QString &providerId)
{
    // Keys are used as given, not lower-cased, so "Claude" and "claude" become separate entries
    // resolving to the same rules.
    auto it = m_rules.find(providerId);
    if (it == m_rules.end()) {
        const auto resolved = m_paths.resolver(providerId);
        // A failed lookup is stored as an empty pointer, so an unknown identifier is resolved only
        // once and then returns null. Entries are never removed, so a returned pointer stays valid
        // for the cache's lifetime. A cached Antigravity deriver still re-reads the root name for
        // every path.
        it = m_rules.insert(providerId, resolved ? *resolved : ProviderTargetPathDeriver());
    }
    return it->get();
}

} // namespace mivolk
