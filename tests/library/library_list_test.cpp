/*
 * Checks the library list from end to end. It starts with exact parsing of stored filter values
 * and the titles and pills of the filter bar. It then passes a fixture library through
 * libraryDisplayItems under source-kind, provider, category and search filters, and checks the
 * display order. Next is GlobalLibraryListModel, which builds one page of a hundred rows per
 * loadNext and goes back to one page when the filter changes. Last is presentLibraryEntry, whose
 * buttons, badge, metadata and accessibility texts follow from an entry's sources and the actions
 * offered.
 */
#include "library/global_library_list_model.h"
#include "library/library_entry_row.h"
#include "library/library_filters.h"
#include "support/library_fixture.h"

#include <gtest/gtest.h>

namespace mivolk::test {
namespace {

using Kind = LibraryManagementSourceKind;
using State = LibraryManagementItemState;

TEST(LibraryFilters, RawValuesAreExactAndPillsFollowTheSelection)
{
    // Parsing is exact: each refused string differs from an accepted value only by case or a
    // leading or trailing blank, or is empty or another word, and each gives nullopt.
    EXPECT_EQ(librarySourceKindFilterFromString("Global Intake"), LibrarySourceKindFilter::globalIntake);
    for (const char *refused : {"global intake", " Global Intake", "Combined ", "", "Shared"}) {
        EXPECT_EQ(librarySourceKindFilterFromString(refused), std::nullopt) << refused;
    }
    // The tab parser knows "Shared Project" but not "Combined", so the tabs are not the same set
    // as the source-kind filter values.
    EXPECT_EQ(globalLibraryTabFromString("Shared Project"), GlobalLibraryTab::sharedProject);
    EXPECT_EQ(globalLibraryTabFromString("Combined"), std::nullopt);
    EXPECT_EQ(displayName(GlobalLibraryTab::globalIntake), "Global Intake");

    using Menus = GlobalLibraryFilterMenus;
    // "All" leads the source-kind menu and is a real selection, unlike having none selected.
    EXPECT_EQ(Menus::sourceKindTitles(), (QStringList{"All", "Global Intake", "Shared Project", "Combined"}));
    EXPECT_EQ(Menus::categoryTitles(), (QStringList{"Skill", "Agent", "Command", "Workflow", "Rule"}));
    // Only "claude" gets a name of its own in the bar; the stored selection stays the id as given.
    EXPECT_EQ(Menus::providerTitles({"cLaUdE", "codex", "hermes"}), (QStringList{"Claude Code", "codex", "hermes"}));
    // Offering no providers gives an empty menu, not a placeholder entry.
    EXPECT_EQ(Menus::providerTitles({}), QStringList{});

    // With nothing selected, a pill shows its placeholder title and is inactive. Any selection,
    // "All" included, shows that selection's title and is active.
    EXPECT_EQ(Menus::sourceKindPill(std::nullopt), (FilterPillState{"Sources", false}));
    EXPECT_EQ(Menus::sourceKindPill(LibrarySourceKindFilter::all), (FilterPillState{"All", true}));
    EXPECT_EQ(Menus::providerPill(std::nullopt), (FilterPillState{"Provider", false}));
    // The provider pill matches "CLAUDE" regardless of case, and an id that is not offered still
    // shows exactly as given.
    EXPECT_EQ(Menus::providerPill(QString("CLAUDE")), (FilterPillState{"Claude Code", true}));
    EXPECT_EQ(Menus::providerPill(QString("not-offered")), (FilterPillState{"not-offered", true}));
    EXPECT_EQ(Menus::categoryPill(ToolCategory::rule), (FilterPillState{"Rule", true}));
    EXPECT_EQ(Menus::categoryPill(std::nullopt), (FilterPillState{"Category", false}));
}

// The library of a real global intake and real projects.
class LibraryListTest : public LibraryFixture {
protected:
    // There are four global skills, one of them for hermes, and two projects. deploy lands in the
    // intake and in Alpha Web, lint only in projects, and review and notes only in the intake.
    // vanished loses its folder between the two reads.
    void SetUp() override
    {
        globalSkill("review");
        globalSkill("deploy");
        globalSkill("notes", "hermes");
        const QString gone = globalSkill("vanished");
        alpha = addProject("Alpha Web");
        beta = addProject("beta");
        writeProjectSkill(alpha, "deploy");
        writeProjectSkill(alpha, "lint");
        writeProjectSkill(beta, "lint");
        items = library();
        QDir(gone).removeRecursively();
        items = library(); // "vanished" is still listed by the global tools, its file gone: empty
    }

    // Returns the normalized names in the order libraryDisplayItems gives, so each case below
    // checks both what is kept and how it is sorted.
    QStringList names(const GlobalLibraryListFilter &filter) const
    {
        QStringList out;
        for (const LibraryManagementItem &item : libraryDisplayItems(items, filter)) {
            out.append(item.matchKey.normalizedName);
        }
        return out;
    }

    Project alpha, beta;
    QList<LibraryManagementItem> items;
};

TEST_F(LibraryListTest, FiltersKeepWhatTheyNameAndTheSearchLooksIntoEveryText)
{
    using F = LibrarySourceKindFilter;
    struct Case {
        const char *what;
        GlobalLibraryListFilter filter;
        QStringList names;
    };
    // Each case lists the names kept. "global intake" keeps notes and review only, because deploy
    // also sits in Alpha Web and the empty vanished entry is kept only by no filter or All. The
    // provider filter is case-sensitive, unlike the pill, so "Claude" keeps nothing. A lone blank
    // matches inside "Claude Code", so only the hermes entry notes drops out. "review claude" is
    // searched as one string and matches nothing.
    const Case cases[] = {
        {"nothing", {}, {"deploy", "lint", "notes", "review", "vanished"}},
        {"all keeps the empty entry", {F::all, {}, {}, {}}, {"deploy", "lint", "notes", "review", "vanished"}},
        {"global intake", {F::globalIntake, {}, {}, {}}, {"notes", "review"}},
        {"shared project", {F::sharedProject, {}, {}, {}}, {"lint"}},
        {"combined", {F::combined, {}, {}, {}}, {"deploy"}},
        {"provider is exact", {{}, QString("Claude"), {}, {}}, {}},
        {"provider", {{}, QString("hermes"), {}, {}}, {"notes"}},
        {"category", {{}, {}, ToolCategory::agent, {}}, {}},
        {"one blank matches Claude Code", {{}, {}, {}, " "}, {"deploy", "lint", "review", "vanished"}},
        {"the word global", {{}, {}, {}, "GLOBAL"}, {"deploy", "notes", "review", "vanished"}},
        {"a project name", {{}, {}, {}, "alpha w"}, {"deploy", "lint"}},
        {"a path piece", {{}, {}, {}, "/.hermes/"}, {"notes"}},
        {"category name", {{}, {}, {}, "skil"}, {"deploy", "lint", "notes", "review", "vanished"}},
        {"words as one piece", {{}, {}, {}, "review claude"}, {}},
        {"together", {F::globalIntake, QString("claude"), ToolCategory::skill, "rev"}, {"review"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(names(c.filter), c.names) << c.what;
    }
}

TEST_F(LibraryListTest, NamesSortByCodePointAndEqualNamesKeepTheirOrder)
{
    // Builds a one-source global-intake skill from a name and provider, so entries differ only in
    // name and given order.
    const auto entry = [](const QString &name, const QString &provider) {
        return libraryItem({librarySource(Kind::globalIntake, {}, true, provider, ToolCategory::skill, name)});
    };
    // "a-b" < "a_b" < "ab" < "é" by code point; a locale would put "é" near "e".
    const QList<LibraryManagementItem> given{entry("ab", "claude"),  entry("\u00e9", "claude"),
                                             entry("a_b", "codex"),  entry("a-b", "cursor"),
                                             entry("a_b", "claude"), entry("e\u0301", "hermes")};
    QStringList order;
    // No filter is applied, so every entry appears and only the order is checked.
    for (const LibraryManagementItem &item : libraryDisplayItems(given, {})) {
        order.append(item.matchKey.normalizedName + "/" + item.matchKey.providerID);
    }
    // The two "a_b" entries come out codex then claude, as given, so equal names keep their input
    // order instead of being ordered by provider.
    EXPECT_EQ(order,
              (QStringList{"a-b/cursor", "a_b/codex", "a_b/claude", "ab/claude", "\u00e9/claude", "e\u0301/hermes"}));
}

TEST(GlobalLibraryListModel, PagesOfAHundredAndAFilterChangeStartsAgain)
{
    QList<LibraryManagementItem> many;
    // Zero-padded three-digit names, skill-000 to skill-249, make the name order follow i.
    for (int i = 0; i < 250; ++i) {
        many.append(libraryItem({librarySource(Kind::globalIntake, {}, true, "claude", ToolCategory::skill,
                                               QStringLiteral("skill-%1").arg(i, 3, 10, QLatin1Char('0')))}));
    }
    GlobalLibraryListModel model;
    int stateChanges = 0;
    QObject::connect(&model, &GlobalLibraryListModel::stateChanged, [&] { ++stateChanges; });
    // rowCount is the rows built so far, displayCount all rows that pass the filter, and
    // loadNextCount the size of the next page: min(100, 250 − 100) = 100, then 50, then 0.
    model.setItems(many);
    EXPECT_EQ(model.displayCount(), 250);
    EXPECT_EQ(model.rowCount(), 100);
    EXPECT_EQ(model.loadNextCount(), 100);
    model.loadNext();
    EXPECT_EQ(model.rowCount(), 200);
    EXPECT_EQ(model.loadNextCount(), 50);
    model.loadNext();
    EXPECT_EQ(model.rowCount(), 250);
    EXPECT_EQ(model.loadNextCount(), 0);
    // A loadNext with nothing left builds no rows.
    model.loadNext();
    EXPECT_EQ(model.rowCount(), 250);

    // A reload with the same filter keeps the rows built; a changed filter goes back to one page.
    model.setItems(many);
    EXPECT_EQ(model.rowCount(), 250);
    // All 250 still match "skill", yet the changed filter rebuilds only the first page, starting
    // again at skill-000.
    model.setFilter({{}, {}, {}, "skill"});
    EXPECT_EQ(model.rowCount(), 100);
    EXPECT_EQ(model.itemAt(0).matchKey.normalizedName, "skill-000");
    model.setFilter({{}, {}, {}, "skill-24"});
    // "skill-24" matches skill-240 to skill-249 but not skill-024, so ten rows fit in one page and
    // there is no next page.
    EXPECT_EQ(model.displayCount(), 10);
    EXPECT_EQ(model.loadNextCount(), 0);
    model.setFilter({{}, {}, {}, "zzz"});
    EXPECT_EQ(model.rowCount(), 0);
    // The bound is kept loose so the check does not depend on exactly which of the calls above
    // emit stateChanged.
    EXPECT_GE(stateChanges, 6);

    // Loading shows with the entries kept.
    model.setLoading(true);
    EXPECT_TRUE(model.isLoading());
    // While loading, displayCount reads zero.
    EXPECT_EQ(model.displayCount(), 0);
}

TEST(LibraryEntryRow, ButtonsBadgeAndSourceLinesFollowTheEntry)
{
    using A = LibraryEntryAction;
    // All four actions are offered. Clearing the first flag removes move, as the second case
    // shows.
    const LibraryEntryActionsOffered all{true, true, true, true};
    // This is a default ProviderTargetPaths. With it, the claude sources below get their actions
    // and the hermes ones get none of move, copy or remove.
    const ProviderTargetPaths paths;
    struct Case {
        const char *what;
        LibraryManagementItem item;
        LibraryEntryActionsOffered offered;
        QList<LibraryEntryAction> actions;
        QString badge;
    };
    const QString hermes = "hermes";
    // A global-only claude entry offers move, and a project-only one offers copy and remove. A
    // hermes entry in both places offers only manage. An entry whose every source is missing
    // offers nothing and shows the badge "Empty".
    const Case cases[] = {
        {"global", libraryItem({librarySource(Kind::globalIntake)}), all, {A::move}, "Global"},
        {"global, move not offered",
         libraryItem({librarySource(Kind::globalIntake)}),
         {false, true, true, true},
         {},
         "Global"},
        {"global without path rules",
         libraryItem({librarySource(Kind::globalIntake, {}, true, hermes)}),
         all,
         {},
         "Global"},
        {"shared", libraryItem({librarySource(Kind::project, "alpha")}), all, {A::copy, A::remove}, "Shared"},
        {"shared without path rules",
         libraryItem({librarySource(Kind::project, "alpha", true, hermes)}),
         all,
         {},
         "Shared"},
        {"combined without path rules",
         libraryItem(
             {librarySource(Kind::globalIntake, {}, true, hermes), librarySource(Kind::project, "a", true, hermes)}),
         all,
         {A::manage},
         "Combined"},
        {"every source missing",
         libraryItem({librarySource(Kind::globalIntake, {}, false), librarySource(Kind::project, "a", false)}),
         all,
         {},
         "Empty"},
    };
    for (const Case &c : cases) {
        const LibraryEntryRowPresentation row = presentLibraryEntry(c.item, c.offered, paths);
        EXPECT_EQ(row.actions, c.actions) << c.what;
        EXPECT_EQ(row.badge.text, c.badge) << c.what;
    }

    // This is a hermes rule in the intake. Its metadata reads the provider id, then the category
    // after a middle dot. The category picks its own symbol and colour, and accessibleValue is the
    // source path.
    const LibraryEntryRowPresentation unknown = presentLibraryEntry(
        libraryItem({librarySource(Kind::globalIntake, {}, true, hermes, ToolCategory::rule)}), all, paths);
    EXPECT_EQ(unknown.primaryMetadata, "hermes \u00B7 Rule");
    EXPECT_EQ(unknown.categorySymbol, "list.bullet.rectangle");
    EXPECT_EQ(unknown.categoryColor, "teal");
    EXPECT_EQ(unknown.accessibilitySummary, "review, hermes \u00B7 Rule, Global intake only");
    EXPECT_EQ(unknown.badgeAccessibleName, "Source status: Global intake only");
    EXPECT_EQ(unknown.accessibleName, unknown.accessibilitySummary) << "nothing missing, nothing added";
    EXPECT_EQ(unknown.accessibleValue, "/home/u/.hermes/skills/review");

    // Both sources are missing. Each gets a line labelled with provider, category, and Global or
    // the project name. The badge status is "No sources", the accessible name gains "Source
    // unavailable", and the paths are joined by newlines in source order.
    const LibraryEntryRowPresentation missing = presentLibraryEntry(
        libraryItem({librarySource(Kind::globalIntake, {}, false), librarySource(Kind::project, "alpha", false)}), all,
        paths);
    ASSERT_EQ(missing.sources.size(), 2);
    EXPECT_TRUE(missing.sources[0].isGlobal && missing.sources[0].isMissing);
    EXPECT_EQ(missing.sources[0].label, "Claude Code \u00B7 Skill \u00B7 Global");
    EXPECT_EQ(missing.sources[1].label, "Claude Code \u00B7 Skill \u00B7 alpha");
    EXPECT_FALSE(missing.sources[1].isGlobal);
    EXPECT_EQ(missing.badge.statusText, "No sources");
    EXPECT_EQ(missing.accessibleName, "review, Claude Code \u00B7 Skill, No sources, Source unavailable");
    EXPECT_EQ(missing.accessibleValue, "/home/u/.claude/skills/review\n/code/alpha/.claude/skills/review");
    // The description is the badge's accessible name followed by the same newline-joined paths.
    EXPECT_EQ(missing.accessibleDescription,
              "Source status: No sources\n/home/u/.claude/skills/review\n/code/alpha/.claude/skills/review");
}

} // namespace
} // namespace mivolk::test
