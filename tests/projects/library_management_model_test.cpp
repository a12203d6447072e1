/*
 * Tests LibraryManagementItem's state, its choice of project source to remove, and whether that
 * removal takes the last project source, across mixes of source kind and availability. It also
 * tests each source's display label and the path rules that ProviderTargetPaths applies to skills
 * from different providers. Sources come from one builder, so each case differs only in kind,
 * availability, project, provider and category.
 */
#include "projects/library_management_model.h"

#include "component_test_support.h"

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

using Kind = LibraryManagementSourceKind;
using Availability = LibraryManagementSourceAvailability;

// Every source built here has the name "lint". The project string serves as both the display name
// and the tail of the path, and it is empty for global sources.
LibraryManagementSource source(Kind kind, Availability availability, const char *project = "",
                               const char *provider = "claude", ToolCategory category = ToolCategory::skill)
{
    LibraryManagementSource s;
    s.id = QUuid::createUuid();
    s.sourcePath = QStringLiteral("/p/") + QString::fromUtf8(project);
    s.matchKey = {QString::fromUtf8(provider), category, QStringLiteral("lint")};
    s.sourceBasename = QStringLiteral("lint");
    s.projectDisplayName = QString::fromUtf8(project);
    s.availability = availability;
    s.kind = kind;
    return s;
}

// The item takes its key from the first source. On an empty list, value(0) returns a
// default-constructed source, so the key is default too.
LibraryManagementItem item(QList<LibraryManagementSource> sources)
{
    return LibraryManagementItem{QUuid::createUuid(), sources.value(0).matchKey, std::move(sources)};
}

} // namespace

TEST(LibraryManagementModel, StateAndRemovalLookOnlyAtAvailableSources)
{
    using State = LibraryManagementItemState;
    const auto globalOn = source(Kind::globalIntake, Availability::available);
    const auto globalOff = source(Kind::globalIntake, Availability::missing);
    const auto alphaOn = source(Kind::project, Availability::available, "Alpha");
    const auto betaOn = source(Kind::project, Availability::available, "Beta");
    const auto alphaOff = source(Kind::project, Availability::missing, "Alpha");

    struct Case {
        QList<LibraryManagementSource> sources;
        State state;
        std::optional<QString> removal; // project name of projectSourceForRemoval
        bool removingFinal;
    };
    // Missing sources count as absent. {globalOn, alphaOff} is globalIntake with nothing to
    // remove. {alphaOff, betaOn} removes Beta, and that is final because Beta is the only
    // available project source. {alphaOn, betaOn} picks Alpha first and is not final.
    const Case cases[] = {
        {{}, State::empty, std::nullopt, false},
        {{globalOff, alphaOff}, State::empty, std::nullopt, false},
        {{globalOn, alphaOff}, State::globalIntake, std::nullopt, false},
        {{globalOff, alphaOn}, State::sharedProject, QStringLiteral("Alpha"), true},
        {{alphaOn, betaOn}, State::sharedProject, QStringLiteral("Alpha"), false},
        {{globalOn, alphaOn}, State::combined, QStringLiteral("Alpha"), false},
        {{alphaOff, betaOn}, State::sharedProject, QStringLiteral("Beta"), true},
    };
    int row = 0;
    for (const Case &c : cases) {
        // The key is left empty because state and removal depend only on the sources.
        const LibraryManagementItem entry{QUuid::createUuid(), {}, c.sources};
        EXPECT_EQ(entry.computedState(), c.state) << row;
        const auto removal = entry.projectSourceForRemoval();
        // The display name is compared as an optional, so "no source chosen" must match nullopt
        // exactly. The row number labels any failure.
        EXPECT_EQ(removal ? std::optional(removal->projectDisplayName) : std::nullopt, c.removal) << row;
        EXPECT_EQ(entry.isRemovingFinalProjectSource(), c.removingFinal) << row;
        ++row;
    }
    EXPECT_EQ(displayLabel(State::combined), QStringLiteral("Both"));
    EXPECT_EQ(displayLabel(State::sharedProject), QStringLiteral("Project"));
}

TEST(LibraryManagementModel, LabelsNameProviderCategoryAndPlace)
{
    // The project "Ignored" doesn't appear in a global label, which ends in "Global". "CLAUDE"
    // still maps to "Claude Code".
    auto global = source(Kind::globalIntake, Availability::available, "Ignored", "CLAUDE");
    EXPECT_EQ(global.displayLabel(), QString::fromUtf8("Claude Code \u00B7 Skill \u00B7 Global"));
    const auto project = source(Kind::project, Availability::available, "Website", "opencode", ToolCategory::rule);
    EXPECT_EQ(project.displayLabel(), QString::fromUtf8("OpenCode \u00B7 Rule \u00B7 Website"));
    // An unknown provider's id appears in the label exactly as given, "HerMes".
    const auto other = source(Kind::project, Availability::available, "Site", "HerMes", ToolCategory::agent);
    EXPECT_EQ(other.displayLabel(), QString::fromUtf8("HerMes \u00B7 Agent \u00B7 Site"));
}

TEST(LibraryManagementModel, PathRulesDecideTheEffectiveSourceAndProjectSupport)
{
    const ProviderTargetPaths paths;
    auto skill = source(Kind::globalIntake, Availability::available);
    // An entry file named "Skill.MD" in any case makes the skill's effective source its folder.
    skill.sourcePath = QStringLiteral("/h/.claude/skills/lint/Skill.MD");
    EXPECT_EQ(skill.effectiveSourceURL(paths), QStringLiteral("/h/.claude/skills/lint"));
    EXPECT_TRUE(skill.supportsProjectInstall(paths));

    // For hermes the path is kept as it is and a project install isn't supported, though the
    // layout matches.
    auto hermes = source(Kind::globalIntake, Availability::available, "", "hermes");
    hermes.sourcePath = QStringLiteral("/h/.hermes/skills/lint/SKILL.md");
    EXPECT_EQ(hermes.effectiveSourceURL(paths), hermes.sourcePath);
    EXPECT_FALSE(hermes.supportsProjectInstall(paths));

    const auto a = item({skill});
    const auto b = item({skill});
    // item() draws a new id each time, and equality includes the id, so items built from the same
    // source differ.
    EXPECT_NE(a, b); // every build gives new ids
}
