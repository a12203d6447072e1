/*
 * These tests cover quick links and the two managers built on them. quickLinkUrl turns a link's
 * text into a URL, openableQuickLinkUrl decides which of those URLs may be opened, and
 * defaultQuickLinks supplies the seeded entries. QuickLinkHotkeyManager is driven through the
 * fixture's registry, backend, log and a recording opener to show which stored links get a key,
 * how a press finds its link at the moment it happens, how an update keeps the old key when
 * refused, and how a reload swaps keys. QuickLinksManager is checked for seeding the defaults and
 * for writing each edit to the settings and to the hotkey manager it is given.
 */
#include "hotkey_settings_fixture.h"
#include "support/recording_url_opener.h"
#include "system/quick_link.h"
#include "system/quick_link_hotkey_manager.h"
#include "system/quick_links_manager.h"

#include <QtCore/QDir>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

// Modifier mask that every helper link uses unless told otherwise, and the one the tests pass to
// press, grabbed and idOf.
constexpr std::uint32_t kMetaAlt = CarbonModifier::control | CarbonModifier::option;
// Key codes shared by the tests. Several links in one test reuse the same code on purpose so that
// the registry refuses the later one.
constexpr std::uint32_t kB = 11, kC = 8, kD = 2;

// Builds a link whose name is the id plus " name", so log lines such as "Executing QuickLink: p
// name" can be matched. With the default key code 0 and no hotkey text, the link holds no key.
QuickLink link(const QString &id, const QString &urlString, std::optional<QString> hotkey = std::nullopt,
               std::int64_t keyCode = 0, std::int64_t modifiers = kMetaAlt)
{
    return QuickLink{
        id, id + QStringLiteral(" name"), urlString, std::nullopt, {}, std::move(hotkey), keyCode, modifiers, false};
}

} // namespace

// Each row pairs a link text with the fully encoded URL that quickLinkUrl should return, or an
// empty string when it returns nothing. "~" forms expand against the home directory, absolute
// paths become file URLs, and any other text is parsed as written.
TEST(QuickLink, ResolvesTargetsByTheirForm)
{
    // The tilde rows are built from home.home(), so the expected file URLs follow whatever home
    // the TempHome gives.
    test::TempHome home;
    const struct {
        const char *text;
        QString expected; // empty: nothing
    } rows[] = {
        {"~", QUrl::fromLocalFile(home.home()).toString(QUrl::FullyEncoded)},
        {"~/Desktop", QUrl::fromLocalFile(home.home() + QStringLiteral("/Desktop")).toString(QUrl::FullyEncoded)},
        {"/Applications", QStringLiteral("file:///Applications")},
        {"file:///tmp/a%20b", QStringLiteral("file:///tmp/a%20b")},
        {"https://example.com/path?q=1", QStringLiteral("https://example.com/path?q=1")},
        {"httpbin.org", QStringLiteral("httpbin.org")},                 // begins with "http": parsed as written
        {"HTTPS://Example.com", QStringLiteral("https://example.com")}, // capitals: parsed under the last rule
        {"example.com", QStringLiteral("example.com")},                 // a bare name stays without a scheme
        {"http://exa mple.com", QString()},                             // does not parse
    };
    for (const auto &row : rows) {
        const auto url = quickLinkUrl(link(QStringLiteral("x"), QString::fromUtf8(row.text)));
        // The row text is streamed on failure so the failing row can be found.
        EXPECT_EQ(url ? url->toString(QUrl::FullyEncoded) : QString(), row.expected) << row.text;
    }
}

// Only the Projects folder is created, so "~/Projects" and its file URL pass while "~/Missing" and
// the absent folder give missingFile. A bare name without a scheme is refused as
// unsupportedScheme, not as invalid.
TEST(QuickLink, OnlyWebPagesAndExistingFilesAreOpened)
{
    test::TempHome home;
    ASSERT_TRUE(QDir().mkpath(home.path(QStringLiteral("Projects"))));
    using E = QuickLinkTargetError;
    const struct {
        QString text;
        std::optional<E> error;
    } rows[] = {
        {QStringLiteral("https://example.com"), std::nullopt},
        {QStringLiteral("http://example.com/x"), std::nullopt},
        {QStringLiteral("~/Projects"), std::nullopt},
        {QUrl::fromLocalFile(home.path(QStringLiteral("Projects"))).toString(), std::nullopt},
        {QStringLiteral("javascript:alert(1)"), E::unsupportedScheme},
        {QStringLiteral("mailto:someone@example.com"), E::unsupportedScheme},
        {QStringLiteral("example.com"), E::unsupportedScheme},
        {QStringLiteral("~/Missing"), E::missingFile},
        {QStringLiteral("file:///no/such/folder"), E::missingFile},
        {QStringLiteral("http://exa mple.com"), E::invalidUrl},
        {QStringLiteral("https://example.com/") + QString(10000, QLatin1Char('a')), E::tooLong},
    };
    for (const auto &row : rows) {
        const auto url = openableQuickLinkUrl(link(QStringLiteral("x"), row.text));
        // A success maps to nullopt so both outcomes compare against the row's optional error. The
        // text is cut to 60 characters because the tooLong row runs past 10000.
        EXPECT_EQ(url ? std::nullopt : std::optional(url.error()), row.error) << row.text.left(60).toStdString();
    }
}

// defaultQuickLinks is expected to hold nine folder links flagged as system defaults, with no
// keys, followed by one web link that is not flagged and whose id looks like an upper-case UUID.
TEST(QuickLink, TheTenDefaults)
{
    test::TempHome home;
    const QList<QuickLink> &defaults = defaultQuickLinks();
    ASSERT_EQ(defaults.size(), 10);
    QStringList ids;
    // mid(0, 9) covers the folder links only; the tenth entry is checked on its own below.
    for (const QuickLink &item : defaults.mid(0, 9)) {
        ids.append(item.id);
        EXPECT_TRUE(item.isSystemDefault);
        EXPECT_FALSE(item.hotkey);
        EXPECT_EQ(item.keyCode, 0);
    }
    EXPECT_EQ(ids, QString::fromLatin1("home desktop documents downloads pictures movies music applications library")
                       .split(QLatin1Char(' ')));
    EXPECT_EQ(defaults[5].urlString, QStringLiteral("~/Movies"));
    EXPECT_EQ(defaults[8].keywords, (QStringList{QStringLiteral("library"), QStringLiteral("system")}));
    const QuickLink &web = defaults[9];
    EXPECT_EQ(web.name, QStringLiteral("GitHub"));
    EXPECT_FALSE(web.isSystemDefault);
    EXPECT_TRUE(web.urlString.startsWith(QStringLiteral("https://")));
    // The pattern demands groups of 8, 4, 4, 4 and 12 upper-case hex digits; the id is printed on
    // a mismatch.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$")).match(web.id).hasMatch())
        << web.id.toStdString();
}

// Adds a recording opener to the hotkey settings fixture, so a press shows up as a URL appended to
// m_opener.opened.
class QuickLinkHotkeysTest : public test::HotkeySettingsTest {
protected:
    std::unique_ptr<QuickLinkHotkeyManager> makeManager()
    {
        // Construction alone loads and registers the stored keys; the tests read registeredCount
        // right after it.
        return std::make_unique<QuickLinkHotkeyManager>(m_registry, m_settings, m_opener);
    }
    void storeLinks(QList<QuickLink> links)
    {
        // Writes the list through the fixture's settings. The manager reads them at construction,
        // at reload and at each press.
        store([&](MivolkSettings &s) { s.quickLinks = std::move(links); });
    }

    test::RecordingUrlOpener m_opener;
};

// Both nokey (key code 0) and notext (empty text) have no usable key and are passed over without a
// log line. script, missing and long fail the target check, and badkey fails the key check.
// projects takes B first, so twin, listed later on the same combination, is refused by the
// registry. web gets C, which leaves 2 registered.
TEST_F(QuickLinkHotkeysTest, RegistersLinksWithHotkeysAndSkipsTheOnesThatCannotBeUsed)
{
    ASSERT_TRUE(QDir().mkpath(m_home.path(QStringLiteral("Projects"))));
    const QString hotkey = QStringLiteral("Meta+Alt+B");
    storeLinks({
        link(QStringLiteral("nokey"), QStringLiteral("~/Projects"), hotkey, 0),
        link(QStringLiteral("notext"), QStringLiteral("~/Projects"), QString(), kD),
        link(QStringLiteral("script"), QStringLiteral("javascript:alert(1)"), hotkey, kB),
        link(QStringLiteral("missing"), QStringLiteral("file:///no/such/folder"), hotkey, kB),
        link(QStringLiteral("long"), QStringLiteral("https://e.com/") + QString(10000, QLatin1Char('a')), hotkey, kB),
        link(QStringLiteral("badkey"), QStringLiteral("~/Projects"), hotkey, 500),
        link(QStringLiteral("projects"), QStringLiteral("~/Projects"), hotkey, kB),
        link(QStringLiteral("twin"), QStringLiteral("https://example.com"), hotkey, kB), // same key, later
        link(QStringLiteral("web"), QStringLiteral("https://example.com"), QStringLiteral("Meta+Alt+C"), kC),
    });

    const auto manager = makeManager();

    // Of the nine links, only projects and web are registered.
    EXPECT_EQ(manager->registeredCount(), 2);
    EXPECT_EQ(m_backend.idOf(kB, kMetaAlt), manager->hotkeyId(QStringLiteral("projects")));
    EXPECT_EQ(m_backend.idOf(kC, kMetaAlt), manager->hotkeyId(QStringLiteral("web")));
    // notext carries kD but has empty text, so kD is never grabbed.
    EXPECT_FALSE(grabbed(kD, kMetaAlt));
    const QString log = m_log.joined();
    // Each line is a substring match on the joined log; the "with ID" line leaves out the number,
    // which the backend assigns.
    for (const char *line : {
             "⚠️ Skipping QuickLink hotkey for script: only http, https and file addresses are opened",
             "⚠️ Skipping QuickLink hotkey for missing: the file or folder does not exist",
             "⚠️ Skipping QuickLink hotkey for long: the address is longer than 4096 characters",
             "⚠️ Invalid QuickLink hotkey for badkey (keyCode 500 is not a known key), skipping",
             "❌ Failed to register QuickLink hotkey for twin through registry",
             "✅ Registered QuickLink hotkey for projects with ID",
             "✅ Finished loading QuickLink hotkeys. Total registered: 2",
         }) {
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line;
    }
    // Neither link name appears anywhere in the log, so links without a usable key are skipped
    // silently.
    EXPECT_FALSE(log.contains(QStringLiteral("nokey")));
    EXPECT_FALSE(log.contains(QStringLiteral("notext")));
}

// Two links share the id "p", and only the first one has a key. Its folder is what opens, so a
// press takes the first link with that id.
TEST_F(QuickLinkHotkeysTest, APressOpensTheCurrentTargetOfTheFirstLinkWithTheId)
{
    ASSERT_TRUE(QDir().mkpath(m_home.path(QStringLiteral("Projects"))));
    storeLinks({link(QStringLiteral("p"), QStringLiteral("~/Projects"), QStringLiteral("Meta+Alt+B"), kB),
                link(QStringLiteral("p"), QStringLiteral("https://example.com"))});
    const auto manager = makeManager();

    press(kB, kMetaAlt);
    ASSERT_EQ(m_opener.opened.size(), 1);
    EXPECT_EQ(m_opener.opened[0], QUrl::fromLocalFile(m_home.path(QStringLiteral("Projects"))));
    EXPECT_TRUE(m_log.contains(QStringLiteral("🎯 QuickLink hotkey pressed for p")));
    EXPECT_TRUE(m_log.contains(QStringLiteral("🚀 Executing QuickLink: p name")));

    // The target is read at each press: a changed or unsafe target, then a deleted link.
    storeLinks({link(QStringLiteral("p"), QStringLiteral("https://example.org"))});
    // Each press reads the stored list again, so this press opens example.org instead of the
    // folder.
    press(kB, kMetaAlt);
    storeLinks({link(QStringLiteral("p"), QStringLiteral("javascript:alert(1)"))});
    // The stored target is now refused for its scheme, so nothing is opened.
    press(kB, kMetaAlt);
    storeLinks({link(QStringLiteral("p"), QStringLiteral("http://exa mple.com"))});
    // This target does not parse, so it is logged as an invalid URL.
    press(kB, kMetaAlt);
    storeLinks({});
    // With the list empty, the press finds no link and logs "not found".
    press(kB, kMetaAlt);

    // Only the first press and the example.org press reach the opener.
    EXPECT_EQ(m_opener.opened.size(), 2);
    EXPECT_EQ(m_opener.opened.value(1), QUrl(QStringLiteral("https://example.org")));
    EXPECT_TRUE(m_log.contains(
        QStringLiteral("❌ Not opening QuickLink p name: only http, https and file addresses are opened")));
    EXPECT_TRUE(m_log.contains(QStringLiteral("❌ Invalid URL for QuickLink: p name")));
    EXPECT_TRUE(m_log.contains(QStringLiteral("❌ QuickLink with ID p not found")));
    // Deleting the link from the settings does not release its key; only the manager's own calls
    // do that.
    EXPECT_TRUE(manager->hotkeyId(QStringLiteral("p"))); // the key stays registered
}

// updateHotkey returns a result whose error names the key that stays held after a refusal.
TEST_F(QuickLinkHotkeysTest, UpdateKeepsThePreviousKeyWhenTheNewOneIsRefusedAndReleasesOnClear)
{
    storeLinks({link(QStringLiteral("w"), QStringLiteral("https://example.com"), QStringLiteral("Meta+Alt+B"), kB)});
    auto manager = makeManager();
    // An app-launcher hot key takes C first, so the move to C is refused by the registry.
    ASSERT_TRUE(m_registry.registerHotkey(kC, kMetaAlt, HotkeyType::appLauncher(), [] {}));

    const auto refused = manager->updateHotkey(QStringLiteral("w"), QStringLiteral("Meta+Alt+C"), kC, kMetaAlt);
    ASSERT_FALSE(refused);
    // The refusal reports B as kept, and w's id still matches B's grab.
    EXPECT_EQ(refused.error().previousKeyKept, (KeyCombination{kB, kMetaAlt}));
    EXPECT_EQ(m_backend.idOf(kB, kMetaAlt), manager->hotkeyId(QStringLiteral("w")));

    // A successful move to D releases B.
    ASSERT_TRUE(manager->updateHotkey(QStringLiteral("w"), QStringLiteral("Meta+Alt+D"), kD, kMetaAlt));
    EXPECT_FALSE(grabbed(kB, kMetaAlt));
    EXPECT_TRUE(grabbed(kD, kMetaAlt));

    // Passing no text clears the key and is logged as 'nil'.
    ASSERT_TRUE(manager->updateHotkey(QStringLiteral("w"), std::nullopt, 0, 0));
    EXPECT_FALSE(grabbed(kD, kMetaAlt));
    EXPECT_TRUE(m_log.contains(QStringLiteral("🔄 Updating QuickLink hotkey for w: 'nil'")));

    // The manager releases what it holds when it goes.
    ASSERT_TRUE(manager->updateHotkey(QStringLiteral("w"), QStringLiteral("Meta+Alt+D"), kD, kMetaAlt));
    // Destroying the manager ungrabs D and logs the deinitializing line.
    manager.reset();
    EXPECT_FALSE(grabbed(kD, kMetaAlt));
    EXPECT_TRUE(m_log.contains(QStringLiteral("🧹 QuickLinkHotkeyManager deinitializing...")));
}

// Before the reload a holds B and b holds C; afterwards a holds C and c holds B. The registry
// refuses a combination that is already held, so this works only if the old keys are released
// before the new ones are registered. Two grabs at the end shows that none is left over.
TEST_F(QuickLinkHotkeysTest, ReloadAfterAnImportReplacesAndReleasesKeys)
{
    storeLinks({link(QStringLiteral("a"), QStringLiteral("https://a.example"), QStringLiteral("Meta+Alt+B"), kB),
                link(QStringLiteral("b"), QStringLiteral("https://b.example"), QStringLiteral("Meta+Alt+C"), kC)});
    const auto manager = makeManager();
    ASSERT_EQ(manager->registeredCount(), 2);

    // The import keeps "a" on another key, drops "b" and brings "c".
    storeLinks({link(QStringLiteral("a"), QStringLiteral("https://a.example"), QStringLiteral("Meta+Alt+C"), kC),
                link(QStringLiteral("c"), QStringLiteral("https://c.example"), QStringLiteral("Meta+Alt+B"), kB)});
    manager->reloadHotkeys();

    EXPECT_EQ(m_backend.idOf(kC, kMetaAlt), manager->hotkeyId(QStringLiteral("a")));
    EXPECT_EQ(m_backend.idOf(kB, kMetaAlt), manager->hotkeyId(QStringLiteral("c")));
    EXPECT_FALSE(manager->hotkeyId(QStringLiteral("b")));
    EXPECT_EQ(m_backend.grabs.size(), 2u);
}

// Reuses the hotkey fixture so a QuickLinksManager can be given a real QuickLinkHotkeyManager.
class QuickLinksManagerTest : public QuickLinkHotkeysTest {};

// No system default is stored, so the ten defaults are appended after the user's link. This
// happens once, even though loading runs twice.
TEST_F(QuickLinksManagerTest, SeedsTheDefaultsOnceWhenNoSystemDefaultIsStored)
{
    const QuickLink mine = link(QStringLiteral("mine"), QStringLiteral("https://example.com"));
    storeLinks({mine});

    // No hotkey manager is given here.
    QuickLinksManager manager(m_settings, nullptr);
    EXPECT_TRUE(manager.quickLinks().isEmpty()); // published one event-loop turn later
    manager.loadQuickLinks();                    // the import reload loads again at once
    // Runs the deferred load as well. The result is still 1 + 10 = 11, not 21, so the second load
    // sees the defaults already stored.
    test::processPendingEvents();

    const QList<QuickLink> stored = reloaded().quickLinks;
    ASSERT_EQ(stored.size(), 11);
    EXPECT_EQ(stored[0], mine);
    EXPECT_EQ(stored.mid(1), defaultQuickLinks());
    EXPECT_EQ(manager.quickLinks(), stored);
    // The flag is written to the settings along with the seeded list.
    EXPECT_TRUE(reloaded().quickLinksHasLoadedBefore);

    // With a system default stored, the list is published as it is.
    storeLinks({mine, defaultQuickLinks()[3]});
    // Entry 3 of the defaults is a system default, so nothing is added and the stored list stays
    // at two.
    QuickLinksManager again(m_settings, nullptr);
    test::processPendingEvents();
    EXPECT_EQ(again.quickLinks(), (QList<QuickLink>{mine, defaultQuickLinks()[3]}));
    EXPECT_EQ(reloaded().quickLinks.size(), 2);
}

// Add, update and remove each write the list to the settings; add and update also pass the key to
// the hotkey manager that was given.
TEST_F(QuickLinksManagerTest, ChangesGoToTheSettingsAndTheHotkeys)
{
    storeLinks({defaultQuickLinks()[0]});
    const auto hotkeys = makeManager();
    QuickLinksManager manager(m_settings, hotkeys.get());
    test::processPendingEvents();

    // The hotkey text "K" does not match kB; the grab follows keyCode and modifiers, as the idOf
    // check shows.
    const QuickLink web = link(QStringLiteral("web"), QStringLiteral("https://example.com"), QStringLiteral("K"), kB);
    manager.addQuickLink(web);
    // A link with empty hotkey text is stored but grabs nothing.
    manager.addQuickLink(link(QStringLiteral("plain"), QStringLiteral("https://example.com"), QString(), kC));
    EXPECT_EQ(reloaded().quickLinks.size(), 3);
    EXPECT_EQ(m_backend.idOf(kB, kMetaAlt), hotkeys->hotkeyId(QStringLiteral("web")));
    EXPECT_FALSE(grabbed(kC, kMetaAlt));

    QuickLink changed = web;
    changed.hotkey.reset();
    // Clearing the hotkey in an update releases B, and the link keeps its place at index 1.
    manager.updateQuickLink(changed);
    EXPECT_FALSE(grabbed(kB, kMetaAlt));
    EXPECT_EQ(reloaded().quickLinks.value(1), changed);

    manager.removeQuickLink(changed);
    // The published list is compared only after pending events run, as in the seeding test.
    test::processPendingEvents();
    EXPECT_EQ(reloaded().quickLinks.size(), 2);
    EXPECT_EQ(manager.quickLinks(), reloaded().quickLinks);
}
