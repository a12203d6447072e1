#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <expected>
#include <optional>

namespace mivolk {

// The persisted user settings (settings.json and the settings export). Key codes are ANSI virtual key codes and
// modifiers Carbon masks, so that files stay compatible across platforms.
struct MivolkSettings {
    // A window-placement or application-launch hot key.
    struct HotkeyData {
        QString hotkey; // the shortcut as shown to the user
        std::int64_t keyCode = 0;
        std::int64_t modifiers = 0;
        bool operator==(const HotkeyData &) const = default;
    };
    using WindowHotkeyData = HotkeyData;
    using AppHotkeyData = HotkeyData;

    struct QuickLinkData {
        QString id;
        QString name;
        QString urlString;
        std::optional<QString> iconName;
        QStringList keywords;
        std::optional<QString> hotkey;
        std::int64_t keyCode = 0;
        std::int64_t modifiers = 0;
        bool isSystemDefault = false;
        bool operator==(const QuickLinkData &) const = default;
    };

    // A language-model endpoint. apiKey is a secret: it is never written to a file.
    struct ModelProviderConfig {
        QString id;
        QString name;
        QString triggerPrefix;
        QString endpointURL;
        QString apiKey;
        bool operator==(const ModelProviderConfig &) const = default;

        // A new entry with a fresh upper-case UUID as its id.
        static ModelProviderConfig make(const QString &name, const QString &triggerPrefix, const QString &endpointURL,
                                        const QString &apiKey);
    };

    QString resultsLayout = QStringLiteral("compact");
    bool showMenuBarIcon = true;
    bool launchAtLogin = false;
    bool hasCompletedOnboarding = false;
    bool calendarSearchEnabled = false;
    bool autoPasteEnabled = false;
    QString antigravityRootName = QStringLiteral(".gemini");
    QString githubAccessToken;                         // a secret: never written to a file
    std::int64_t mainHotkeyKeyCode = 49;               // Space
    std::int64_t mainHotkeyModifiers = 768;            // Command + Shift
    std::int64_t projectPickerShortcutKeyCode = 40;    // K
    std::int64_t projectPickerShortcutModifiers = 256; // Command
    QMap<QString, WindowHotkeyData> windowHotkeys;     // keyed by window placement raw value
    QMap<QString, AppHotkeyData> appHotkeys;           // keyed by application id
    QList<QuickLinkData> quickLinks;
    bool quickLinksHasLoadedBefore = false;
    QList<ModelProviderConfig> modelProviders;
    QString version = QStringLiteral("1.0");
    QDateTime lastModified;
    // Members of the file this version does not know (a newer version's): kept and written back as they came.
    QJsonObject unknownMembers;

    bool operator==(const MivolkSettings &) const = default;

    // Every default, lastModified = now.
    static MivolkSettings makeDefault(const QDateTime &now);

    // A copy whose token and API keys are empty, as every file written from the record holds them.
    MivolkSettings withoutSecrets() const;

    QJsonObject toJson() const;
    // Reads member by member, so that one bad value costs only itself: a missing or null member takes its default
    // (lastModified: now); a member of the wrong type or form takes its default and is listed in problems; a broken
    // entry of a list or map (a missing or wrong member of its own) is left out and listed. An endpoint without
    // apiKey is whole: keys live in the secret store. Unknown members are kept in unknownMembers.
    static MivolkSettings readJson(const QJsonObject &object, const QDateTime &now, QStringList &problems);
    // The same, failing with the first problem when there is any (an import takes a file whole or not at all).
    static std::expected<MivolkSettings, QString> fromJson(const QJsonObject &object, const QDateTime &now);
};

// The default Antigravity folder name under a project root.
inline constexpr const char *kDefaultAntigravityRootName = ".gemini";

// The Antigravity folder name must be one path component: not empty, no "/", not "." or "..".
bool isValidAntigravityRootName(const QString &name);

} // namespace mivolk
