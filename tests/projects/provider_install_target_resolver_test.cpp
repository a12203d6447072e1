/*
 * Checks the resolver that turns a provider id, tool category and install name into install target
 * options: the global intake target from the provider's configured folders first, then one target
 * per project under that project's folder. The helpers build a config, a project and a resolution
 * input. The tests cover how install names are checked, the reasons a target is disabled,
 * case-insensitive provider ids, symbolic links that lead out of a project, and an override
 * folder.
 */
#include "projects/provider_install_target_resolver.h"

#include "support/temp_home.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

// Maps every category to globalRoot plus "/", the category name and "s", so skill becomes
// globalRoot + "/skills". A second path is added to show that only the first one is used. The id
// fills both of the first two fields.
ProviderConfig config(const QString &id, const QString &globalRoot, bool enabled = true)
{
    ProviderConfig result{id, id, enabled, {}};
    for (ToolCategory category : kAllToolCategories) {
        result.categoryPaths[category] = {globalRoot + QLatin1Char('/') + toString(category) + QLatin1Char('s'),
                                          QStringLiteral("/second/never/used")};
    }
    return result;
}

Project project(const QString &name, const QString &path, ProjectStatus status = ProjectStatus::valid)
{
    Project result;
    result.id = QUuid::createUuid();
    result.displayName = name;
    result.rootPath = result.canonicalPath = path;
    result.status = status;
    return result;
}

TargetResolutionInput input(const QString &provider, ToolCategory category, const QString &name)
{
    // The fourth field is the override folder; none is given.
    return {provider, category, name, std::nullopt};
}

} // namespace

class ProviderInstallTargetResolverTest : public test::TempHomeTest {
protected:
    QString mkdir(const QString &relative)
    {
        QDir().mkpath(m_home.path(relative));
        return m_home.path(relative);
    }
    QString globalRoot() const { return m_home.path(".claude"); }
};

TEST_F(ProviderInstallTargetResolverTest, GlobalTargetFirstThenProjectsInOrderWithExactPaths)
{
    const Project app = project("app", mkdir("code/app"));
    Project child = project("wt", mkdir("code/wt"));
    child.isWorktree = true;
    child.parentId = app.id;
    // Projects are given in order, the worktree child after its parent.
    const auto resolver = ProviderInstallTargetResolver::create({config("claude", globalRoot())}, {app, child});

    // The provider id is written with a capital letter here; lookup ignores case.
    const QList<InstallTargetOption> options = resolver.resolveTargets(input("Claude", ToolCategory::skill, "lint"));
    ASSERT_EQ(options.size(), 3);
    const InstallTargetOption &global = options[0];
    EXPECT_EQ(global.name, QStringLiteral("Global Intake"));
    EXPECT_EQ(global.targetRoot, globalRoot() + "/skills");
    EXPECT_EQ(global.targetPath, globalRoot() + "/skills/lint");
    EXPECT_TRUE(global.isEnabled);
    EXPECT_FALSE(global.reason.has_value());
    EXPECT_EQ(global.category, ToolCategory::skill);
    EXPECT_EQ(global.targetKind, InstallTargetKind::globalIntake());

    EXPECT_EQ(options[1].name, QStringLiteral("app"));
    // A project option's root is the project folder; its path goes through the provider's dot
    // folder, the plural category and the name.
    EXPECT_EQ(options[1].targetRoot, app.canonicalPath);
    EXPECT_EQ(options[1].targetPath, app.canonicalPath + "/.claude/skills/lint");
    EXPECT_TRUE(options[1].isEnabled);
    EXPECT_EQ(options[1].targetKind, InstallTargetKind::project(app.id, std::nullopt));
    // A worktree child's target carries its parent's id.
    EXPECT_EQ(options[2].targetKind, InstallTargetKind::project(child.id, app.id));
    EXPECT_EQ(options[2].targetPath, child.canonicalPath + "/.claude/skills/lint");

    // Every resolution builds fresh options.
    EXPECT_NE(resolver.resolveTargets(input("claude", ToolCategory::skill, "lint")), options);
    // With no projects, only the global option is offered.
    EXPECT_EQ(ProviderInstallTargetResolver::create({config("claude", globalRoot())}, {})
                  .resolveTargets(input("claude", ToolCategory::skill, "lint"))
                  .size(),
              1);
}

TEST_F(ProviderInstallTargetResolverTest, GlobalFileNamesGetMarkdownOnlyWithoutAnyDot)
{
    const auto resolver = ProviderInstallTargetResolver::create({config("codex", globalRoot())}, {});
    const QString agents = globalRoot() + "/agents/";
    // An agent name with no dot gains ".md"; a name with a dot keeps it as written.
    EXPECT_EQ(resolver.resolveGlobalIntakeTarget(input("codex", ToolCategory::agent, "review")).targetPath,
              agents + "review.md");
    EXPECT_EQ(resolver.resolveGlobalIntakeTarget(input("codex", ToolCategory::agent, "review.toml")).targetPath,
              agents + "review.toml");
    EXPECT_EQ(resolver.resolveGlobalIntakeTarget(input("codex", ToolCategory::command, "release.notes")).targetPath,
              globalRoot() + "/commands/release.notes");
    // In these cases a rule name stays bare even though it has no dot.
    EXPECT_EQ(resolver.resolveGlobalIntakeTarget(input("codex", ToolCategory::rule, "style")).targetPath,
              globalRoot() + "/rules/style");
    // The project side uses the provider's own naming.
    const auto withProject =
        ProviderInstallTargetResolver::create({config("codex", globalRoot())}, {project("p", mkdir("p"))});
    // On the project side this provider uses its own folder and the ".toml" extension.
    EXPECT_EQ(withProject.resolveProjectTargets(input("codex", ToolCategory::agent, "review")).value(0).targetPath,
              m_home.path("p/.codex/agents/review.toml"));
}

TEST_F(ProviderInstallTargetResolverTest, InstallNamesThatCouldEscapeAreRefusedEverywhere)
{
    struct Row {
        QString name;
        const char *reason;
    };
    // Each row is a name and the exact reason expected. Where a name breaks several rules, the
    // reason shows which check runs first: "x/../y" reports traversal rather than its slashes, and
    // "/x" reports absolute. Percent escapes are decoded first, so "%2E.x%41" becomes "..xA" and
    // is caught as traversal.
    const Row rows[] = {
        {"", "Install name cannot be empty"},
        {"../x", "Path traversal not allowed"},
        {"a..b", "Path traversal not allowed"},
        {"%2E%2E", "Path traversal not allowed"},
        {"%2e.", "Path traversal not allowed"},
        {".%2E", "Path traversal not allowed"},
        {"%2E.x%41", "Path traversal not allowed"},
        {"x/../y", "Path traversal not allowed"},
        {"..", "Path traversal not allowed"},
        {"x\\..\\y", "Path traversal not allowed"},
        {"/x", "Absolute paths not allowed"},
        {"\\x", "Absolute paths not allowed"},
        {".env", "Hidden files not allowed"},
        {QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"), "Invalid characters"},
        // One path component: a name with a folder in it would reach into another component.
        {"a/scripts", "Invalid characters"},
        {"a\\b", "Invalid characters"},
    };
    const Project app = project("app", mkdir("app"));
    const Project gone = project("gone", m_home.path("gone"), ProjectStatus::missing);
    const auto resolver = ProviderInstallTargetResolver::create({config("claude", globalRoot())}, {app, gone});
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        EXPECT_EQ(ProviderInstallTargetResolver::validateInstallName(row.name), QString::fromUtf8(row.reason));
        const auto options = resolver.resolveTargets(input("claude", ToolCategory::skill, row.name));
        ASSERT_EQ(options.size(), 3);
        // An invalid name collapses the global target's root and path to "/".
        EXPECT_EQ(options[0].targetRoot, QStringLiteral("/"));
        EXPECT_EQ(options[0].targetPath, QStringLiteral("/"));
        for (const InstallTargetOption &option : options) {
            EXPECT_FALSE(option.isEnabled);
            EXPECT_EQ(option.reason, QString::fromUtf8(row.reason));
        }
        // Project options fall back to the bare project folder as their path.
        EXPECT_EQ(options[1].targetPath, app.canonicalPath);
    }
    // A name whose percent escapes do not decode is checked as written: "%zz" stops the decoding of "%2e.".
    for (const char *fine : {"lint", "my skill", "a.b.c", "%41", "%2e.%zz", "%2e.%ff", "%2e.%"}) {
        EXPECT_FALSE(ProviderInstallTargetResolver::validateInstallName(QString::fromUtf8(fine)).has_value()) << fine;
    }
}

TEST_F(ProviderInstallTargetResolverTest, ProviderAndConfigurationProblemsDisableWithTheirReasons)
{
    const Project app = project("app", mkdir("app"));
    const Project gone = project("gone", m_home.path("gone"), ProjectStatus::missing);

    // No configuration: the global target says so, projects still follow the path rules.
    const auto unconfigured = ProviderInstallTargetResolver::create({}, {app, gone});
    // With no configuration, only the global option is disabled.
    auto options = unconfigured.resolveTargets(input("CLAUDE", ToolCategory::agent, "review"));
    EXPECT_EQ(options[0].reason, QStringLiteral("Provider not configured"));
    EXPECT_EQ(options[0].targetPath, QStringLiteral("/"));
    EXPECT_TRUE(options[1].isEnabled);
    // The agent name gains ".md" on the project side too.
    EXPECT_EQ(options[1].targetPath, app.canonicalPath + "/.claude/agents/review.md");
    EXPECT_EQ(options[2].reason, QStringLiteral("Project folder missing"));
    EXPECT_EQ(options[2].targetRoot, gone.canonicalPath);
    // A missing project folder is disabled, and both its root and its path stay the folder.
    EXPECT_EQ(options[2].targetPath, gone.canonicalPath);

    // A disabled configuration is used all the same; only the first global folder is offered.
    const auto disabled = ProviderInstallTargetResolver::create({config("claude", globalRoot(), false)}, {});
    EXPECT_TRUE(disabled.resolveGlobalIntakeTarget(input("claude", ToolCategory::skill, "x")).isEnabled);

    // A configured provider without project rules.
    ProviderConfig hermes = config("Hermes", m_home.path(".hermes"));
    auto resolver = ProviderInstallTargetResolver::create({hermes}, {app, gone});
    options = resolver.resolveTargets(input("hermes", ToolCategory::skill, "x"));
    // The reason names the id in the lower case the caller gave, while the root still shows the
    // configured folder and the path collapses to "/".
    EXPECT_EQ(options[0].reason, QStringLiteral("Unsupported provider: hermes"));
    EXPECT_EQ(options[0].targetRoot, m_home.path(".hermes/skills"));
    EXPECT_EQ(options[0].targetPath, QStringLiteral("/"));
    EXPECT_EQ(options[1].reason, QStringLiteral("Unsupported provider"));
    EXPECT_EQ(options[2].reason, QStringLiteral("Project folder missing"));

    // Clearing the skill paths leaves this category with no global folder.
    hermes.categoryPaths[ToolCategory::skill].clear();
    resolver = ProviderInstallTargetResolver::create({hermes}, {});
    const InstallTargetOption noPath = resolver.resolveGlobalIntakeTarget(input("hermes", ToolCategory::skill, "x"));
    EXPECT_EQ(noPath.reason, QStringLiteral("No global path for Skill"));
    EXPECT_EQ(noPath.targetRoot, QStringLiteral("/"));
    EXPECT_EQ(noPath.targetPath, QStringLiteral("/"));

    // Two configurations that differ only in case: the later one wins.
    const auto duplicate = ProviderInstallTargetResolver::create(
        {config("claude", m_home.path("first")), config("Claude", m_home.path("second"))}, {});
    EXPECT_EQ(duplicate.resolveGlobalIntakeTarget(input("claude", ToolCategory::skill, "x")).targetRoot,
              m_home.path("second/skills"));
    // The initializer re-keys a map given in any case.
    const ProviderInstallTargetResolver fromMap({{QStringLiteral("CLAUDE"), config("claude", globalRoot())}}, {});
    // Lookup works with a different case than the one the map was keyed with.
    EXPECT_TRUE(fromMap.resolveGlobalIntakeTarget(input("Claude", ToolCategory::skill, "x")).isEnabled);
}

TEST_F(ProviderInstallTargetResolverTest, LinkedFoldersLeadingOutsideDisableTheTarget)
{
    const QString outside = mkdir("outside");
    const Project redirected = project("redirected", mkdir("redirected"));
    // The project's provider folder is a link to a folder outside the project.
    ASSERT_TRUE(QFile::link(outside, redirected.canonicalPath + "/.claude"));
    mkdir("linked-category/.cursor");
    const Project linkedCategory = project("linked-category", m_home.path("linked-category"));
    // Here only one category folder of another provider is a link outside.
    ASSERT_TRUE(QFile::link(outside, m_home.path("linked-category/.cursor/rules")));
    mkdir("inside/.shared/skills");
    const Project inside = project("inside", m_home.path("inside"));
    // A link that stays inside the project is followed and allowed.
    ASSERT_TRUE(QFile::link(inside.canonicalPath + "/.shared", inside.canonicalPath + "/.claude"));

    // A global folder that is itself a link (dotfiles) is fine; a sub-folder leading elsewhere is not.
    const QString dotfiles = mkdir("dotfiles/claude/skills");
    // The global root itself is a link to the dotfiles folder.
    ASSERT_TRUE(QFile::link(m_home.path("dotfiles/claude"), globalRoot()));
    ASSERT_TRUE(QFile::link(outside, dotfiles + "/team"));

    const auto claude = ProviderInstallTargetResolver::create({config("claude", globalRoot())}, {redirected, inside});
    auto options = claude.resolveTargets(input("claude", ToolCategory::skill, "lint"));
    EXPECT_TRUE(options[0].isEnabled);
    EXPECT_EQ(options[1].reason, QStringLiteral("Path outside project"));
    // A disabled project option falls back to the project folder as its path.
    EXPECT_EQ(options[1].targetPath, redirected.canonicalPath);
    EXPECT_TRUE(options[2].isEnabled);
    EXPECT_EQ(options[2].targetPath, inside.canonicalPath + "/.claude/skills/lint");

    // The linked sub-folder can't be reached through a name: a name is one path component.
    const InstallTargetOption team = claude.resolveGlobalIntakeTarget(input("claude", ToolCategory::skill, "team/x"));
    EXPECT_FALSE(team.isEnabled);
    EXPECT_EQ(team.reason, QStringLiteral("Invalid characters"));

    // No configurations are needed for project targets.
    const auto cursor = ProviderInstallTargetResolver::create({}, {linkedCategory});
    EXPECT_EQ(cursor.resolveProjectTargets(input("cursor", ToolCategory::rule, "style.mdc")).value(0).reason,
              QStringLiteral("Path outside project"));
    // The same project's skill folder has no link, so that target is enabled.
    EXPECT_TRUE(cursor.resolveProjectTargets(input("cursor", ToolCategory::skill, "x")).value(0).isEnabled);
}

TEST_F(ProviderInstallTargetResolverTest, AntigravityUsesTheOverrideOrTheInjectedSetting)
{
    const Project app = project("app", mkdir("app"));
    // Supplies the folder name used when the input gives no override.
    const ProviderTargetPaths paths([] { return QStringLiteral(".ag"); });
    const auto resolver = ProviderInstallTargetResolver::create({}, {app}, paths);
    EXPECT_EQ(resolver.resolveProjectTargets(input("antigravity", ToolCategory::skill, "x")).value(0).targetPath,
              app.canonicalPath + "/.ag/skills/x");
    // An override in the input takes precedence over the supplied setting.
    EXPECT_EQ(resolver.resolveProjectTargets({"antigravity", ToolCategory::skill, "x", QStringLiteral(".agents")})
                  .value(0)
                  .targetPath,
              app.canonicalPath + "/.agents/skills/x");
    // An override that climbs out of the project is caught by the containment check.
    EXPECT_EQ(
        resolver.resolveProjectTargets({"antigravity", ToolCategory::skill, "x", QStringLiteral("..")}).value(0).reason,
        QStringLiteral("Path outside project"));
}
