/*
 * Checks how MivolkSettings reads and writes its JSON record. fromJson takes a JSON object plus a
 * current time and returns either the settings or an error text, toJson writes the record back,
 * and withoutSecrets gives a blanked copy. The tests feed literal JSON through a small decode
 * helper and compare the result against makeDefault built from the same fixed instant. They also
 * round-trip a record whose fields are moved off their defaults. The last test covers the
 * folder-name check for the antigravity root.
 */
#include "config/json_file.h"
#include "config/mivolk_settings.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

// A fixed UTC instant, handed both to fromJson and to makeDefault, so any default that depends on
// the current time comes out equal on both sides of a comparison.
const QDateTime kNow(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);

// Text that is not a JSON object gives an empty object from QJsonDocument, so a parse slip here
// decodes like "{}" rather than failing.
std::expected<MivolkSettings, QString> decode(const char *json)
{
    return MivolkSettings::fromJson(QJsonDocument::fromJson(json).object(), kNow);
}

// Built from an instant other than kNow and with many fields moved off their defaults, so a round
// trip that dropped a field or put its default back would show up as an inequality.
MivolkSettings fullRecord()
{
    MivolkSettings s = MivolkSettings::makeDefault(QDateTime(QDate(2026, 1, 31), QTime(9, 15), Qt::UTC));
    s.resultsLayout = QStringLiteral("normal");
    s.autoPasteEnabled = true;
    s.githubAccessToken = QStringLiteral("ghp_secret");
    s.mainHotkeyKeyCode = 0;
    s.mainHotkeyModifiers = 4096;
    // right-half goes in first. The encoding test still expects "left-half" before "right-half" in
    // the written text, so the output order must come from the keys, not from insertion.
    s.windowHotkeys.insert(QStringLiteral("right-half"), {QStringLiteral("Ctrl+Alt+Right"), 124, 2304});
    s.windowHotkeys.insert(QStringLiteral("left-half"), {QStringLiteral("Ctrl+Alt+Left"), 123, 2304});
    s.appHotkeys.insert(QStringLiteral("org.gnome.Terminal.desktop"), {QStringLiteral("Alt+T"), 17, 2048});
    s.quickLinks.append({QStringLiteral("q1"),
                         QStringLiteral("Docs"),
                         QStringLiteral("https://example.org/a/b"),
                         QStringLiteral("book"),
                         {QStringLiteral("docs"), QStringLiteral("help")},
                         std::nullopt,
                         0,
                         0,
                         true});
    // The trigger prefix keeps a trailing space, which the round trip must bring back exactly.
    s.modelProviders.append({QStringLiteral("M1"), QStringLiteral("Local"), QStringLiteral("ai "),
                             QStringLiteral("http://127.0.0.1:8080/v1"), QStringLiteral("sk-1")});
    return s;
}

} // namespace

// An absent member and an explicit null both fall back to the default, each member on its own.
TEST(MivolkSettings, MissingOrNullKeysTakeTheDefaults)
{
    const auto empty = decode("{}");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, MivolkSettings::makeDefault(kNow));

    // Sets all 19 names that toJson writes to null, so every member's null handling is covered at
    // once.
    const auto nulls = decode(R"({"resultsLayout":null,"showMenuBarIcon":null,"launchAtLogin":null,
        "hasCompletedOnboarding":null,"calendarSearchEnabled":null,"autoPasteEnabled":null,
        "antigravityRootName":null,"githubAccessToken":null,"mainHotkeyKeyCode":null,"mainHotkeyModifiers":null,
        "projectPickerShortcutKeyCode":null,"projectPickerShortcutModifiers":null,"windowHotkeys":null,
        "appHotkeys":null,"quickLinks":null,"quickLinksHasLoadedBefore":null,"modelProviders":null,"version":null,
        "lastModified":null})");
    ASSERT_TRUE(nulls.has_value());
    EXPECT_EQ(*nulls, MivolkSettings::makeDefault(kNow));
    // Pins the default values themselves, not only their equality with makeDefault.
    EXPECT_EQ(nulls->mainHotkeyKeyCode, 49);
    EXPECT_EQ(nulls->mainHotkeyModifiers, 768);
    EXPECT_EQ(nulls->antigravityRootName, QStringLiteral(".gemini"));
}

TEST(MivolkSettings, ValueOfTheWrongTypeOrFormFailsTheWholeRecordOfAnImport)
{
    // Each entry breaks one rule: a string for a bool; a fraction or a string for an integer; a
    // timestamp with fractional seconds, with a space in place of the T, or given as a number; a
    // quick link lacking the isSystemDefault the next test's link carries; quickLinks as an
    // object; a window hotkey without modifiers; a numeric apiKey; a model provider without
    // endpointURL and apiKey; appHotkeys as an array.
    const char *bad[] = {
        R"({"showMenuBarIcon":"true"})",
        R"({"mainHotkeyKeyCode":49.5})",
        R"({"mainHotkeyKeyCode":"49"})",
        R"({"lastModified":"2026-01-31T09:15:00.250Z"})",
        R"({"lastModified":"2026-01-31 09:15:00"})",
        R"({"lastModified":1234})",
        R"({"quickLinks":[{"id":"a","name":"A","urlString":"u","keywords":[],"keyCode":0,"modifiers":0}]})",
        R"({"quickLinks":{}})",
        R"({"windowHotkeys":{"left-half":{"hotkey":"x","keyCode":1}}})",
        R"({"modelProviders":[{"id":"a","name":"A","triggerPrefix":"p","endpointURL":"u","apiKey":7}]})",
        R"({"modelProviders":[{"id":"a","name":"A","triggerPrefix":"p"}]})",
        R"({"appHotkeys":[]})",
    };
    for (const char *json : bad) {
        const auto result = decode(json);
        EXPECT_FALSE(result.has_value()) << json;
        // A failure must carry a non-empty message; the guard keeps error() from being read on a
        // successful result.
        if (!result) {
            EXPECT_FALSE(result.error().isEmpty());
        }
    }
}

TEST(MivolkSettings, ReadsUnknownMembersOtherVersionsAndOptionalQuickLinkFields)
{
    // Unknown members, a version other than the default and a timestamp with an offset are all
    // accepted; 10:15 at +01:00 is stored as 09:15 UTC.
    const auto read = decode(R"({"futureOption":true,"version":"2.0","lastModified":"2026-01-31T10:15:00+01:00",
        "quickLinks":[{"id":"a","name":"A","urlString":"u","iconName":null,"keywords":["k"],"keyCode":3,
                       "modifiers":256,"isSystemDefault":false}]})");
    ASSERT_TRUE(read.has_value()) << qPrintable(read.error());
    EXPECT_EQ(read->version, QStringLiteral("2.0"));
    EXPECT_EQ(read->lastModified, QDateTime(QDate(2026, 1, 31), QTime(9, 15), Qt::UTC));
    ASSERT_EQ(read->quickLinks.size(), 1);
    // A null iconName reads as absent, and a link with no hotkey member has none.
    EXPECT_FALSE(read->quickLinks[0].iconName.has_value());
    EXPECT_FALSE(read->quickLinks[0].hotkey.has_value());

    const QJsonObject written = read->toJson();
    EXPECT_EQ(written.value(QStringLiteral("futureOption")), QJsonValue(true)); // a newer version's, kept
    // Optional link fields that are absent are left out of the output rather than written as null.
    const QJsonObject link = written.value(QStringLiteral("quickLinks")).toArray().at(0).toObject();
    EXPECT_FALSE(link.contains(QStringLiteral("iconName")));
    EXPECT_FALSE(link.contains(QStringLiteral("hotkey")));
}

TEST(MivolkSettings, EncodesEveryKeySortedAndRoundTrips)
{
    const MivolkSettings record = fullRecord();
    const QJsonObject json = record.toJson();
    EXPECT_EQ(json.size(), 19);
    // lastModified comes out in UTC with a Z suffix and whole seconds, a form that decodes back to
    // the same record.
    EXPECT_EQ(json.value(QStringLiteral("lastModified")).toString(), QStringLiteral("2026-01-31T09:15:00Z"));
    EXPECT_EQ(MivolkSettings::fromJson(json, kNow), record);

    const QByteArray text = prettyJson(QJsonDocument(json));
    const QList<QByteArray> order = {
        "\"antigravityRootName\"", "\"appHotkeys\"",   "\"autoPasteEnabled\"", "\"calendarSearchEnabled\"",
        "\"githubAccessToken\"",   "\"lastModified\"", "\"version\"",          "\"windowHotkeys\"",
        "\"left-half\"",           "\"right-half\""};
    // Each key must first appear after the previous one in the text. The two window hotkey names
    // nested inside windowHotkeys must be sorted as well.
    qsizetype last = -1;
    for (const QByteArray &key : order) {
        const qsizetype at = text.indexOf(key);
        EXPECT_GT(at, last) << key.constData();
        last = at;
    }
    EXPECT_TRUE(text.contains("\n")); // one member per line

    // withoutSecrets blanks githubAccessToken and the provider's apiKey in a copy, leaving both
    // members present as empty strings.
    const QJsonObject clean = record.withoutSecrets().toJson();
    EXPECT_EQ(clean.value(QStringLiteral("githubAccessToken")).toString(), QString());
    EXPECT_EQ(clean.value(QStringLiteral("modelProviders")).toArray().at(0).toObject().value("apiKey").toString(),
              QString());
    EXPECT_EQ(record.githubAccessToken, QStringLiteral("ghp_secret")); // the original keeps its secrets
}

TEST(MivolkSettings, AntigravityRootNameMustBeOneFolderName)
{
    // A valid root name is a single folder name; spaces and a leading dot are allowed.
    for (const char *good : {".gemini", ".agent", "gemini root"}) {
        EXPECT_TRUE(isValidAntigravityRootName(QString::fromUtf8(good))) << good;
    }
    // Rejected: the empty name, the special names "." and "..", and anything holding a slash,
    // whether leading, inner or after a parent step.
    for (const char *bad : {"", "/", ".", "..", "a/b", "../x", "/etc"}) {
        EXPECT_FALSE(isValidAntigravityRootName(QString::fromUtf8(bad))) << bad;
    }
}
