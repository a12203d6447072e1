/*
 * Tests how ProviderTargetPaths maps a provider id to a path deriver and how each deriver turns a
 * project root, category and component name into folders and destinations. Lookup ignores letter
 * case, while errors keep the id as the caller wrote it. The antigravity deriver reads its root
 * folder name from a callable given to ProviderTargetPaths on every derivation, falls back to
 * ".gemini" when that name is not a single folder name, and can be overridden per lookup. Other
 * tests cover entry-file handling (collapsing, stripping, validation on disk) and concurrent use
 * from several threads.
 */
#include "projects/provider_target_paths.h"

#include "config/mivolk_settings.h"

#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace mivolk;

namespace {

// Records a failure naming the id when the lookup fails, but still returns the claude deriver so
// callers can dereference the result and the loop goes on to later rows.
ProviderTargetPathDeriver rules(const QString &providerId, std::optional<QString> overrideRoot = std::nullopt)
{
    auto found = ProviderTargetPaths().resolver(providerId, overrideRoot);
    EXPECT_TRUE(found.has_value()) << providerId.toStdString();
    return found ? *found : ProviderTargetPaths::claudeCode();
}

// On failure the default-constructed ComponentDestination is returned; it will not equal any
// expected row, so the row fails instead of the test crashing.
ComponentDestination destination(const QString &providerId, ToolCategory category, const QString &name,
                                 const QString &root = QStringLiteral("/w/app"))
{
    auto result = rules(providerId)->destinationURL(category, name, root);
    EXPECT_TRUE(result.has_value());
    return result.value_or(ComponentDestination{});
}

} // namespace

// "Cursor" and "CLAUDE" resolve to the same derivers as the named factories, so matching is
// case-insensitive. The unsupported error for "Hermes" keeps the original spelling rather than the
// lower-cased one.
TEST(ProviderTargetPaths, ResolverLowerCasesTheIdentifierAndRefusesOthersAsWritten)
{
    const ProviderTargetPaths paths;
    EXPECT_EQ(paths.resolver(QStringLiteral("Cursor")).value(), ProviderTargetPaths::cursor());
    EXPECT_EQ(paths.resolver(QStringLiteral("CLAUDE")).value(), ProviderTargetPaths::claudeCode());
    EXPECT_EQ(paths.resolver(QStringLiteral("codex")).value()->providerId(), QStringLiteral("codex"));
    EXPECT_EQ(paths.resolver(QStringLiteral("OpenCode")).value()->providerId(), QStringLiteral("opencode"));

    const auto hermes = paths.resolver(QStringLiteral("Hermes"));
    ASSERT_FALSE(hermes.has_value());
    EXPECT_EQ(hermes.error(), ProviderTargetPathsError::unsupportedProvider(QStringLiteral("Hermes")));
    EXPECT_EQ(errorDescription(hermes.error()), QStringLiteral("Unsupported provider: Hermes"));

    QStringList ids;
    // Each named resolver's id must equal its deriver's own providerId. The list order is pinned
    // to exactly these five providers.
    for (const auto &named : paths.projectInstallResolvers()) {
        EXPECT_EQ(named.resolver->providerId(), named.id);
        ids << named.id;
    }
    EXPECT_EQ(ids, ProviderTargetPaths::projectInstallProviderIds());
    EXPECT_EQ(ids, (QStringList{"claude", "antigravity", "codex", "cursor", "opencode"}));
}

TEST(ProviderTargetPaths, ErrorDescriptionsNameProviderCategoryAndFile)
{
    EXPECT_EQ(errorDescription(ProviderTargetPathsError::unsupportedCategory("cursor", ToolCategory::workflow)),
              QStringLiteral("Provider cursor does not support Workflow Project installs"));
    EXPECT_EQ(errorDescription(
                  ProviderTargetPathsError::missingRequiredEntryFile("antigravity", ToolCategory::skill, "SKILL.md")),
              QStringLiteral("Provider antigravity Skill requires SKILL.md in source folder"));
}

// Trailing and repeated slashes are dropped before ".claude" is appended ("/projects/app///" gives
// "/projects/app/.claude"), and root "/" gives "/.claude", not "//.claude". For codex the provider
// root is the project root itself, yet its command folder still lies under ".codex".
TEST(ProviderTargetPaths, ProviderRootsAndCategoryFolders)
{
    struct Row {
        const char *provider;
        const char *root;
        const char *providerRoot;
        const char *commandFolder;
    };
    const Row rows[] = {
        {"claude", "/work/app/", "/work/app/.claude", "/work/app/.claude/commands"},
        {"claude", "/projects/app///", "/projects/app/.claude", "/projects/app/.claude/commands"},
        {"claude", "/", "/.claude", "/.claude/commands"},
        {"antigravity", "/w/app", "/w/app/.gemini", "/w/app/.gemini/commands"},
        {"codex", "/w/app/", "/w/app", "/w/app/.codex/commands"},
        {"cursor", "/w/app", "/w/app/.cursor", "/w/app/.cursor/commands"},
        {"opencode", "/w/app", "/w/app/.opencode", "/w/app/.opencode/commands"},
    };
    for (const Row &row : rows) {
        const auto deriver = rules(row.provider);
        EXPECT_EQ(deriver->providerRoot(row.root), QString::fromUtf8(row.providerRoot)) << row.provider << row.root;
        EXPECT_EQ(deriver->categoryFolder(ToolCategory::command, row.root), QString::fromUtf8(row.commandFolder))
            << row.provider << row.root;
        // Source folders start with the target folder. Antigravity also lists ".agents/commands";
        // the literal "/w/app" matches the root of the only antigravity row.
        QStringList sources{row.commandFolder};
        // Comparing with a QByteArray compares the text, not the char pointer.
        if (row.provider == QByteArray("antigravity")) {
            sources << QStringLiteral("/w/app/.agents/commands");
        }
        EXPECT_EQ(deriver->sourceCategoryFolders(ToolCategory::command, row.root), sources);
    }
    EXPECT_EQ(rules("claude")->categoryFolder(ToolCategory::skill, "/r"), QStringLiteral("/r/.claude/skills"));
    EXPECT_EQ(rules("claude")->categoryFolder(ToolCategory::rule, "/r"), QStringLiteral("/r/.claude/rules"));
}

// Extension rules depend on provider and category. Claude commands and agents get ".md" unless the
// name already ends in a lower-case ".md", so "Review.MD" becomes "Review.MD.md". Codex agents
// default to ".toml" but keep ".json". Whether a rule is a folder depends on its extension per
// provider: "style.mdc" is a file for antigravity and cursor but a folder for codex. Opencode
// keeps the nested "team/lint" path.
TEST(ProviderTargetPaths, DestinationNamesPerProviderAndCategory)
{
    struct Row {
        const char *provider;
        ToolCategory category;
        const char *name;
        const char *path; // relative to /w/app
        bool isFolder;
    };
    using C = ToolCategory;
    const Row rows[] = {
        {"claude", C::command, "deploy", ".claude/commands/deploy.md", false},
        {"claude", C::command, "deploy.md", ".claude/commands/deploy.md", false},
        {"claude", C::agent, "Review.MD", ".claude/agents/Review.MD.md", false},
        {"claude", C::skill, "lint", ".claude/skills/lint", true},
        {"claude", C::workflow, "ship", ".claude/workflows/ship", false},
        {"claude", C::rule, "style", ".claude/rules/style", false},
        {"antigravity", C::skill, "lint", ".gemini/skills/lint", true},
        {"antigravity", C::agent, "review", ".gemini/agents/review.md", false},
        {"antigravity", C::rule, "style.mdc", ".gemini/rules/style.mdc", false},
        {"antigravity", C::rule, "style", ".gemini/rules/style", true},
        {"codex", C::agent, "review", ".codex/agents/review.toml", false},
        {"codex", C::agent, "review.json", ".codex/agents/review.json", false},
        {"codex", C::command, "review.md", ".codex/commands/review.md", false},
        {"codex", C::rule, "style.mdc", ".codex/rules/style.mdc", true},
        {"codex", C::rule, "style.toml", ".codex/rules/style.toml", false},
        {"cursor", C::rule, "style", ".cursor/rules/style", true},
        {"cursor", C::rule, "style.mdc", ".cursor/rules/style.mdc", false},
        {"cursor", C::rule, "style.md", ".cursor/rules/style.md", false},
        {"opencode", C::command, "x", ".opencode/commands/x.md", false},
        {"opencode", C::skill, "team/lint", ".opencode/skills/team/lint", true},
    };
    for (const Row &row : rows) {
        // Every expected path is "/w/app/" plus the row's relative path, matching destination()'s
        // default root.
        const ComponentDestination expected{QStringLiteral("/w/app/") + QString::fromUtf8(row.path), row.isFolder};
        EXPECT_EQ(destination(row.provider, row.category, row.name), expected)
            << row.provider << " " << toString(row.category).toStdString() << " " << row.name;
    }
}

// Shapes are the same for all five providers; the only difference checked is that antigravity
// alone requires SKILL.md in a skill folder.
TEST(ProviderTargetPaths, EveryProviderSupportsEveryCategoryWithTheSameShapes)
{
    for (const auto &named : ProviderTargetPaths().projectInstallResolvers()) {
        for (ToolCategory category : kAllToolCategories) {
            EXPECT_TRUE(named.resolver->supportsCategory(category)) << named.id.toStdString();
        }
        EXPECT_EQ(named.resolver->sourceShape(ToolCategory::skill), ComponentSourceShape::folder);
        EXPECT_EQ(named.resolver->sourceShape(ToolCategory::agent), ComponentSourceShape::file);
        EXPECT_EQ(named.resolver->sourceShape(ToolCategory::command), ComponentSourceShape::file);
        EXPECT_EQ(named.resolver->sourceShape(ToolCategory::workflow), ComponentSourceShape::fileOrFolder);
        EXPECT_EQ(named.resolver->sourceShape(ToolCategory::rule), ComponentSourceShape::fileOrFolder);
        EXPECT_EQ(named.resolver->requiredEntryFile(ToolCategory::skill),
                  named.id == "antigravity" ? std::optional<QString>("SKILL.md") : std::nullopt);
        EXPECT_FALSE(named.resolver->requiredEntryFile(ToolCategory::agent).has_value());
    }
}

// The callable captures `setting` by reference and counts its calls atomically, so the test can
// change the name later and check how often it was read.
TEST(ProviderTargetPaths, AntigravityFollowsTheRootNameSourceUnlessOverridden)
{
    std::atomic<int> reads = 0;
    QString setting = QStringLiteral(".gemini");
    const ProviderTargetPaths paths([&] {
        ++reads;
        return setting;
    });
    // Mixed case "Antigravity" still resolves, as with the other providers.
    const auto deriver = paths.resolver(QStringLiteral("Antigravity")).value();
    EXPECT_EQ(deriver->categoryFolder(ToolCategory::skill, "/r"), QStringLiteral("/r/.gemini/skills"));
    EXPECT_EQ(deriver->sourceCategoryFolders(ToolCategory::skill, "/r"),
              (QStringList{"/r/.gemini/skills", "/r/.agents/skills"}));

    // A deriver obtained earlier follows a later change of the setting.
    setting = QStringLiteral(".ag");
    // The three derivations above each read the setting, so at least three reads show it is not
    // cached when the deriver is made.
    EXPECT_EQ(deriver->providerRoot("/r"), QStringLiteral("/r/.ag"));
    EXPECT_GE(reads.load(), 3);

    // With override ".agents" the target and extra source folders coincide, and both entries are
    // still listed.
    const auto overridden = paths.resolver(QStringLiteral("antigravity"), QStringLiteral(".agents")).value();
    EXPECT_EQ(overridden->sourceCategoryFolders(ToolCategory::skill, "/r"),
              (QStringList{"/r/.agents/skills", "/r/.agents/skills"}));
    // An empty override uses the project root itself, whereas an empty setting falls back to
    // ".gemini" in the next test.
    EXPECT_EQ(paths.antigravity(QString())->providerRoot("/r"), QStringLiteral("/r"));

    // Without a source the default holds; the other providers ignore an override.
    EXPECT_EQ(ProviderTargetPaths().antigravity(std::nullopt)->providerRoot("/r"), QStringLiteral("/r/.gemini"));
    EXPECT_EQ(ProviderTargetPaths().resolver("claude", ".x").value()->providerRoot("/r"), QStringLiteral("/r/.claude"));
}

// Each name that is empty, is "/", holds a slash or is "." or ".." fails validation, and the
// deriver then uses ".gemini". "..." is accepted because it is neither "." nor "..".
TEST(ProviderTargetPaths, AntigravityRootNameThatIsNotOneFolderNameFallsBackToTheDefault)
{
    for (const char *bad : {"", "/", "../../etc", ".", "..", "a/b", "/abs"}) {
        const ProviderTargetPaths paths([bad] { return QString::fromUtf8(bad); });
        EXPECT_FALSE(isValidAntigravityRootName(QString::fromUtf8(bad))) << bad;
        EXPECT_EQ(paths.antigravity(std::nullopt)->categoryFolder(ToolCategory::skill, "/r"),
                  QStringLiteral("/r/.gemini/skills"))
            << bad;
    }
    EXPECT_TRUE(isValidAntigravityRootName(QStringLiteral(".agents")));
    EXPECT_TRUE(isValidAntigravityRootName(QStringLiteral("...")));
}

// Every provider collapses an entry-file path to its folder, case-insensitively ("Skill.MD"), but
// only for the file that belongs to that category. A workflow.md inside a skill folder stays a
// file path. Names are taken from the folder for skills, with or without a trailing slash, and
// agents keep their extension.
TEST(ProviderTargetPaths, EffectiveSourceAndExtractedNames)
{
    for (const auto &named : ProviderTargetPaths().projectInstallResolvers()) {
        const auto &deriver = named.resolver;
        const std::string id = named.id.toStdString();
        EXPECT_EQ(deriver->effectiveSourceURL("/p/skills/x/Skill.MD", ToolCategory::skill), "/p/skills/x") << id;
        EXPECT_EQ(deriver->effectiveSourceURL("/p/workflows/workflow.md", ToolCategory::rule), "/p/workflows") << id;
        EXPECT_EQ(deriver->effectiveSourceURL("/p/workflows/WORKFLOW.md", ToolCategory::workflow), "/p/workflows")
            << id;
        EXPECT_EQ(deriver->effectiveSourceURL("/p/agents/skill.md", ToolCategory::agent), "/p/agents/skill.md") << id;
        EXPECT_EQ(deriver->effectiveSourceURL("/p/skills/x/workflow.md", ToolCategory::skill),
                  "/p/skills/x/workflow.md")
            << id;
        EXPECT_EQ(deriver->extractSourceName("/p/.claude/skills/lint/SKILL.md", ToolCategory::skill), "lint") << id;
        EXPECT_EQ(deriver->extractSourceName("/p/.claude/skills/lint/", ToolCategory::skill), "lint") << id;
        EXPECT_EQ(deriver->extractSourceName("/p/.claude/agents/review.md", ToolCategory::agent), "review.md") << id;
    }
}

// Stripping needs all three: the folder shape, a provider with a required entry file, and a file
// name equal to it regardless of case ("skill.MD"). The fileOrFolder shape and README.md are left
// untouched.
TEST(ProviderTargetPaths, DestinationForCopyStripsOnlyARequiredEntryFileOfAFolderShape)
{
    const auto antigravity = rules("antigravity");
    EXPECT_EQ(antigravity->destinationForCopy("/s/lint/skill.MD", ComponentSourceShape::folder, ToolCategory::skill),
              "/s/lint");
    EXPECT_EQ(
        antigravity->destinationForCopy("/s/lint/SKILL.md", ComponentSourceShape::fileOrFolder, ToolCategory::skill),
        "/s/lint/SKILL.md");
    EXPECT_EQ(antigravity->destinationForCopy("/s/lint/README.md", ComponentSourceShape::folder, ToolCategory::skill),
              "/s/lint/README.md");
    // Without a required entry file nothing is stripped.
    EXPECT_EQ(
        rules("claude")->destinationForCopy("/s/lint/SKILL.md", ComponentSourceShape::folder, ToolCategory::skill),
        "/s/lint/SKILL.md");
}

// Checks the real folders written into the temp home. Only antigravity skills are checked for
// SKILL.md; agents and claude skills pass even without it.
TEST(ProviderTargetPaths, AntigravityValidatesThatASkillFolderHoldsSkillMd)
{
    test::TempHome home;
    const QString withEntry = home.path("with");
    const QString without = home.path("without");
    ASSERT_TRUE(test::writeFile(withEntry + "/SKILL.md", "# x"));
    ASSERT_TRUE(test::writeFile(without + "/README.md", "# x"));

    const auto antigravity = rules("antigravity");
    EXPECT_TRUE(antigravity->validateSource(withEntry, ToolCategory::skill).has_value());
    const auto refused = antigravity->validateSource(without, ToolCategory::skill);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(),
              ProviderTargetPathsError::missingRequiredEntryFile("antigravity", ToolCategory::skill, "SKILL.md"));
    EXPECT_TRUE(antigravity->validateSource(without, ToolCategory::agent).has_value());
    EXPECT_TRUE(rules("claude")->validateSource(without, ToolCategory::skill).has_value());
}

// Four threads each run 500 passes over all five resolvers. Each skill destination under "/r" must
// begin with a dot folder such as "/r/.claude", and the counter is atomic because the threads
// increment it concurrently.
TEST(ProviderTargetPaths, SafeToUseFromManyThreads)
{
    const ProviderTargetPaths paths([] { return QStringLiteral(".gemini"); });
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                for (const auto &named : paths.projectInstallResolvers()) {
                    const auto dest = named.resolver->destinationURL(ToolCategory::skill, "x", "/r");
                    if (!dest || !dest->path.startsWith("/r/.")) {
                        ++wrong;
                    }
                }
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}
