#pragma once

#include "config/tool_model.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace mivolk {

// The on-disk form of a component of one category.
enum class ComponentSourceShape { folder, file, fileOrFolder };

// The form every provider expects so far: skills are folders, agents and commands files, the rest either. Also the
// answer for a provider without path rules.
ComponentSourceShape defaultSourceShape(ToolCategory category);

struct ProviderTargetPathsError {
    enum class Kind { unsupportedProvider, unsupportedCategory, missingRequiredEntryFile };

    Kind kind = Kind::unsupportedProvider;
    QString providerId; // as the caller wrote it
    ToolCategory category = ToolCategory::skill;
    QString requiredFile;

    static ProviderTargetPathsError unsupportedProvider(const QString &providerId);
    static ProviderTargetPathsError unsupportedCategory(const QString &providerId, ToolCategory category);
    static ProviderTargetPathsError missingRequiredEntryFile(const QString &provider, ToolCategory category,
                                                             const QString &requiredFile);

    bool operator==(const ProviderTargetPathsError &) const = default;
};

QString errorDescription(const ProviderTargetPathsError &error);

// Where a component lives inside a project. isFolder tells a folder-shaped destination from a file; paths carry no
// trailing "/".
struct ComponentDestination {
    QString path;
    bool isFolder = false;

    bool operator==(const ComponentDestination &) const = default;
};

// One provider's rules for where the components of a project live. Pure path arithmetic: nothing here touches the
// file system except validateSource().
class ProviderTargetPathDeriving {
public:
    virtual ~ProviderTargetPathDeriving() = default;

    virtual QString providerId() const = 0;
    virtual QString providerRoot(const QString &projectRoot) const = 0;
    virtual QString categoryFolder(ToolCategory category, const QString &projectRoot) const = 0;
    virtual std::expected<ComponentDestination, ProviderTargetPathsError>
    destinationURL(ToolCategory category, const QString &sourceName, const QString &projectRoot) const = 0;
    // The same for every provider so far: skills are folders, agents and commands files, the rest either.
    virtual ComponentSourceShape sourceShape(ToolCategory category) const;
    // The file a folder-shaped component of the category must hold.
    virtual std::optional<QString> requiredEntryFile(ToolCategory category) const;
    // Checks a source folder before it is copied.
    virtual std::expected<void, ProviderTargetPathsError> validateSource(const QString &folderPath,
                                                                         ToolCategory category) const;
    // The folders read when listing the project's components of the category.
    virtual QStringList sourceCategoryFolders(ToolCategory category, const QString &projectRoot) const;

    bool supportsCategory(ToolCategory category) const;
    // A folder-shaped component given by its entry file becomes the entry file's folder.
    QString destinationForCopy(const QString &sourcePath, ComponentSourceShape sourceShape,
                               ToolCategory category) const;
    // The component path for a path that may name the component's entry file instead of its folder.
    QString effectiveSourceURL(const QString &path, ToolCategory category) const;
    // The component's on-disk name: the sourceName that destinationURL takes.
    QString extractSourceName(const QString &path, ToolCategory category) const;
};

// Reads the current Antigravity root folder name (the "antigravityRootName" setting). Called on every path
// computation, from any thread.
using AntigravityRootNameSource = std::function<QString()>;

// The rules of a provider that keeps a project's components in one hidden folder: R/<folder>/<category>s, with
// agents and commands as "<name>.md" files and rules as "<name>.md"/"<name>.mdc" files or else folders.
class HiddenFolderProviderTargetPaths : public ProviderTargetPathDeriving {
public:
    HiddenFolderProviderTargetPaths(QString providerId, QString hiddenFolder);

    QString providerId() const override { return m_providerId; }
    QString providerRoot(const QString &projectRoot) const override;
    QString categoryFolder(ToolCategory category, const QString &projectRoot) const override;
    std::expected<ComponentDestination, ProviderTargetPathsError>
    destinationURL(ToolCategory category, const QString &sourceName, const QString &projectRoot) const override;

private:
    QString m_providerId;
    QString m_hiddenFolder;
};

// R/.claude; rules keep their name as given.
class ClaudeCodeProviderTargetPaths final : public HiddenFolderProviderTargetPaths {
public:
    ClaudeCodeProviderTargetPaths();
    std::expected<ComponentDestination, ProviderTargetPathsError>
    destinationURL(ToolCategory category, const QString &sourceName, const QString &projectRoot) const override;
};

// The provider root is the project root itself, the category folders lie under R/.codex; agents and commands are
// TOML unless named ".toml", ".json" or ".md".
class CodexProviderTargetPaths final : public HiddenFolderProviderTargetPaths {
public:
    CodexProviderTargetPaths();
    QString providerRoot(const QString &projectRoot) const override;
    std::expected<ComponentDestination, ProviderTargetPathsError>
    destinationURL(ToolCategory category, const QString &sourceName, const QString &projectRoot) const override;
};

// R/.cursor
class CursorProviderTargetPaths final : public HiddenFolderProviderTargetPaths {
public:
    CursorProviderTargetPaths();
};

// R/.opencode
class OpenCodeProviderTargetPaths final : public HiddenFolderProviderTargetPaths {
public:
    OpenCodeProviderTargetPaths();
};

// R/<root name> (the setting, or the override), read again for every path; skills need a SKILL.md and are also
// read from R/.agents.
class AntigravityProviderTargetPaths final : public ProviderTargetPathDeriving {
public:
    // overrideRoot, when given (the empty text included), replaces the setting.
    explicit AntigravityProviderTargetPaths(std::optional<QString> overrideRoot = std::nullopt,
                                            AntigravityRootNameSource rootNameSource = {});

    const std::optional<QString> &overrideRoot() const { return m_overrideRoot; }

    QString providerId() const override { return QStringLiteral("antigravity"); }
    QString providerRoot(const QString &projectRoot) const override;
    QString categoryFolder(ToolCategory category, const QString &projectRoot) const override;
    std::expected<ComponentDestination, ProviderTargetPathsError>
    destinationURL(ToolCategory category, const QString &sourceName, const QString &projectRoot) const override;
    std::optional<QString> requiredEntryFile(ToolCategory category) const override;
    std::expected<void, ProviderTargetPathsError> validateSource(const QString &folderPath,
                                                                 ToolCategory category) const override;
    QStringList sourceCategoryFolders(ToolCategory category, const QString &projectRoot) const override;

private:
    QString rootName() const;

    std::optional<QString> m_overrideRoot;
    AntigravityRootNameSource m_rootNameSource;
};

using ProviderTargetPathDeriver = std::shared_ptr<const ProviderTargetPathDeriving>;

// Turns a provider identifier into its path rules. A cheap value: copy it freely. The Antigravity rules read the
// root folder name through the source given here (".gemini" when none is given).
class ProviderTargetPaths {
public:
    explicit ProviderTargetPaths(AntigravityRootNameSource antigravityRootName = {});

    struct NamedResolver {
        QString id;
        ProviderTargetPathDeriver resolver;
    };

    // "claude", "antigravity", "codex", "cursor", "opencode": the providers with project path rules.
    static const QStringList &projectInstallProviderIds();

    static ProviderTargetPathDeriver claudeCode();
    static ProviderTargetPathDeriver codex();
    static ProviderTargetPathDeriver cursor();
    static ProviderTargetPathDeriver openCode();
    std::shared_ptr<const AntigravityProviderTargetPaths> antigravity(std::optional<QString> overrideRoot) const;

    // The identifier is compared lower-cased; overrideRoot is used only for "antigravity".
    std::expected<ProviderTargetPathDeriver, ProviderTargetPathsError>
    resolver(const QString &providerId, const std::optional<QString> &overrideRoot = std::nullopt) const;

    // Built on each call, so the Antigravity rules in it follow the current setting.
    QList<NamedResolver> projectInstallResolvers() const;

    const AntigravityRootNameSource &antigravityRootNameSource() const { return m_antigravityRootName; }

private:
    AntigravityRootNameSource m_antigravityRootName;
};

// Path rules looked up once per provider identifier, for a run over many components. Used on one thread at a time.
class ProviderRulesCache {
public:
    explicit ProviderRulesCache(const ProviderTargetPaths &paths) : m_paths(paths) {}

    // Nothing for a provider without project path rules.
    const ProviderTargetPathDeriving *rules(const QString &providerId);

private:
    const ProviderTargetPaths &m_paths;
    QHash<QString, ProviderTargetPathDeriver> m_rules;
};

} // namespace mivolk
