/*
 * Converts the application settings to and from one JSON object. toJson builds the object from
 * every field, turning hot keys, quick links and model providers into nested objects and arrays,
 * then adds back any top-level member the last read did not recognise. readJson starts from the
 * defaults for the given time and lets a Reader pull each member into its field: a bad member
 * keeps its default and adds one line to a shared problems list, and the reading goes on. Nested
 * records get an inner Reader whose path prefix names them, and a broken record is dropped whole
 * while its siblings are kept. fromJson turns any problem into a failure that reports the first
 * one, while readJson hands back the partly read settings together with every problem.
 */
#include "config/mivolk_settings.h"

#include "base/path_utils.h"
#include "base/stored_text.h"

#include <QtCore/QJsonArray>

#include <cmath>

namespace mivolk {

namespace {

// Reads typed values out of one JSON object, member by member: a member of the wrong type or form leaves its target
// as it was (its default) and is listed in problems, and the reads go on.
class Reader {
public:
    // problems is held by reference and shared with every nested Reader, so all problems land in
    // one list in reading order. path is put before each key in a problem: empty at the top level,
    // "quickLinks[2]." inside a record.
    Reader(const QJsonObject &object, QStringList &problems, QString path)
        : m_object(object), m_problems(problems), m_path(std::move(path))
    {
    }

    // Optional keys: a missing or null key leaves target unchanged (its default).
    void optionalString(const char *key, QString &target)
    {
        read(key, false, [&](const QJsonValue &v) { return string(v, target); });
    }
    void optionalBool(const char *key, bool &target)
    {
        read(key, false, [&](const QJsonValue &v) { return boolean(v, target); });
    }
    void optionalInt(const char *key, std::int64_t &target)
    {
        read(key, false, [&](const QJsonValue &v) { return integer(v, target); });
    }

    // A missing or null required key counts as a failure, which readNested uses to drop the whole
    // record it belongs to.
    void requiredString(const char *key, QString &target)
    {
        read(key, true, [&](const QJsonValue &v) { return string(v, target); });
    }
    void requiredBool(const char *key, bool &target)
    {
        read(key, true, [&](const QJsonValue &v) { return boolean(v, target); });
    }
    void requiredInt(const char *key, std::int64_t &target)
    {
        read(key, true, [&](const QJsonValue &v) { return integer(v, target); });
    }

    void requiredStringList(const char *key, QStringList &target)
    {
        // The list is built aside and assigned only after every item proved to be a string, so
        // ["a", 1] leaves target untouched rather than half filled.
        read(key, true, [&](const QJsonValue &value) {
            if (!value.isArray()) {
                return false;
            }
            QStringList list;
            for (const QJsonValue &item : value.toArray()) {
                if (!item.isString()) {
                    return false;
                }
                list.append(item.toString());
            }
            target = list;
            return true;
        });
    }

    // A missing or null key gives none.
    void optionalText(const char *key, std::optional<QString> &target)
    {
        // Unlike optionalString, this records presence: even an empty string engages target, and
        // quickLinkToJson writes the member back only when it is engaged.
        read(key, false, [&](const QJsonValue &value) {
            QString text;
            if (!string(value, text)) {
                return false;
            }
            target = text;
            return true;
        });
    }

    template <typename F>
    void read(const char *key, bool required, F &&convert)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        // A missing key reads as undefined; an explicit null is treated the same, so it never
        // counts as the wrong type.
        if (value.isUndefined() || value.isNull()) {
            if (required) {
                fail(key, QStringLiteral("is missing"));
            }
            return;
        }
        // Every converter here writes its target only on success, so a failed member keeps its
        // earlier value.
        if (!convert(value)) {
            fail(key, QStringLiteral("has the wrong type or form"));
        }
    }

    void fail(const char *key, const QString &problem)
    {
        m_problems.append(QStringLiteral("\"%1%2\" %3").arg(m_path, QLatin1String(key), problem));
        // Counts only this Reader's own failures, not the shared problems list; readNested relies
        // on this to tell whether its inner record broke.
        ++m_failures;
    }

    int failures() const { return m_failures; }
    QStringList &problems() { return m_problems; }
    const QString &path() const { return m_path; }

private:
    static bool string(const QJsonValue &value, QString &target)
    {
        if (!value.isString()) {
            return false;
        }
        target = value.toString();
        return true;
    }

    static bool boolean(const QJsonValue &value, bool &target)
    {
        if (!value.isBool()) {
            return false;
        }
        target = value.toBool();
        return true;
    }

    // JSON numbers arrive as doubles: only whole numbers in range are integers.
    static bool integer(const QJsonValue &value, std::int64_t &target)
    {
        // The bounds are -2^63 and 2^63. For example, 3.0 gives 3 and 2.5 fails the trunc test.
        // 2^63 itself is excluded because it does not fit an int64, while -2^63 is allowed.
        if (!value.isDouble()) {
            return false;
        }
        const double number = value.toDouble();
        if (!std::isfinite(number) || std::trunc(number) != number || number < -9.2233720368547758e18 ||
            number >= 9.2233720368547758e18) {
            return false;
        }
        target = static_cast<std::int64_t>(number);
        return true;
    }

    const QJsonObject &m_object;
    QStringList &m_problems;
    QString m_path;
    int m_failures = 0;
};

QJsonObject hotkeyToJson(const MivolkSettings::HotkeyData &data)
{
    // Key codes and modifiers go out as JSON numbers, which Qt holds as doubles.
    return QJsonObject{{QStringLiteral("hotkey"), data.hotkey},
                       {QStringLiteral("keyCode"), static_cast<double>(data.keyCode)},
                       {QStringLiteral("modifiers"), static_cast<double>(data.modifiers)}};
}

QJsonObject quickLinkToJson(const MivolkSettings::QuickLinkData &link)
{
    QJsonObject object{{QStringLiteral("id"), link.id},
                       {QStringLiteral("name"), link.name},
                       {QStringLiteral("urlString"), link.urlString},
                       {QStringLiteral("keywords"), QJsonArray::fromStringList(link.keywords)},
                       {QStringLiteral("keyCode"), static_cast<double>(link.keyCode)},
                       {QStringLiteral("modifiers"), static_cast<double>(link.modifiers)},
                       {QStringLiteral("isSystemDefault"), link.isSystemDefault}};
    // Optional members are written only when present, so an absent icon or hot key stays absent
    // after a round trip through optionalText.
    if (link.iconName) {
        object.insert(QStringLiteral("iconName"), *link.iconName);
    }
    if (link.hotkey) {
        object.insert(QStringLiteral("hotkey"), *link.hotkey);
    }
    return object;
}

QJsonObject modelProviderToJson(const MivolkSettings::ModelProviderConfig &provider)
{
    return QJsonObject{{QStringLiteral("id"), provider.id},
                       {QStringLiteral("name"), provider.name},
                       {QStringLiteral("triggerPrefix"), provider.triggerPrefix},
                       {QStringLiteral("endpointURL"), provider.endpointURL},
                       {QStringLiteral("apiKey"), provider.apiKey}};
}

// Nested records: every key is required but a quick link's iconName and hotkey and an endpoint's apiKey. A record
// with a missing or broken member is left out whole (false), its problems listed.
template <typename Record, typename F>
bool readNested(Reader &outer, const QString &name, const QJsonValue &value, Record &record, F &&fields)
{
    // A non-object entry adds a problem but no failure on outer, so only this record is dropped,
    // not the map or list around it.
    if (!value.isObject()) {
        outer.problems().append(QStringLiteral("\"%1%2\" is not an object; left out").arg(outer.path(), name));
        return false;
    }
    const QJsonObject object = value.toObject();
    Reader inner(object, outer.problems(), outer.path() + name + QLatin1Char('.'));
    fields(inner, record);
    // For example, a first quick link with no "name" and a text keyCode adds "quickLinks[0].name"
    // is missing, "quickLinks[0].keyCode" has the wrong type or form, then "quickLinks[0]" left
    // out.
    if (inner.failures() > 0) {
        outer.problems().append(QStringLiteral("\"%1%2\" left out").arg(outer.path(), name));
        return false;
    }
    return true;
}

void hotkeyFields(Reader &reader, MivolkSettings::HotkeyData &data)
{
    reader.requiredString("hotkey", data.hotkey);
    reader.requiredInt("keyCode", data.keyCode);
    reader.requiredInt("modifiers", data.modifiers);
}

void quickLinkFields(Reader &reader, MivolkSettings::QuickLinkData &link)
{
    reader.requiredString("id", link.id);
    reader.requiredString("name", link.name);
    reader.requiredString("urlString", link.urlString);
    reader.optionalText("iconName", link.iconName);
    reader.requiredStringList("keywords", link.keywords);
    reader.optionalText("hotkey", link.hotkey);
    reader.requiredInt("keyCode", link.keyCode);
    reader.requiredInt("modifiers", link.modifiers);
    reader.requiredBool("isSystemDefault", link.isSystemDefault);
}

void modelProviderFields(Reader &reader, MivolkSettings::ModelProviderConfig &provider)
{
    reader.requiredString("id", provider.id);
    reader.requiredString("name", provider.name);
    reader.requiredString("triggerPrefix", provider.triggerPrefix);
    reader.requiredString("endpointURL", provider.endpointURL);
    // The key lives in the secret store; a file written without it is whole.
    reader.optionalString("apiKey", provider.apiKey);
}

// A map of hot keys: each entry read on its own, a broken one left out.
void readHotkeyMap(Reader &reader, const char *key, QMap<QString, MivolkSettings::HotkeyData> &target)
{
    // The map itself is optional: when it is missing, target keeps its default. A value that is
    // not an object fails on the outer Reader. Each entry's problems are named
    // "windowHotkeys.<entry key>".
    reader.read(key, false, [&](const QJsonValue &value) {
        if (!value.isObject()) {
            return false;
        }
        const QJsonObject object = value.toObject();
        QMap<QString, MivolkSettings::HotkeyData> map;
        for (auto it = object.begin(); it != object.end(); ++it) {
            MivolkSettings::HotkeyData data;
            if (readNested(reader, QLatin1String(key) + QLatin1Char('.') + it.key(), it.value(), data, hotkeyFields)) {
                map.insert(it.key(), data);
            }
        }
        // target is replaced by the entries that read whole, and the lambda still succeeds, so
        // dropped entries show only as problems, never as a failure of the map.
        target = map;
        return true;
    });
}

// A list of records: each entry read on its own, a broken one left out.
template <typename Record, typename F>
void readRecordList(Reader &reader, const char *key, QList<Record> &target, F &&fields)
{
    reader.read(key, false, [&](const QJsonValue &value) {
        if (!value.isArray()) {
            return false;
        }
        QList<Record> list;
        const QJsonArray array = value.toArray();
        // A record is copied, not moved, when the list grows: a file of 100,000 quick links would copy each often.
        list.reserve(array.size());
        // i is the position in the file, not in the result, so problem paths still point at the
        // right entry after earlier entries were dropped.
        for (qsizetype i = 0; i < array.size(); ++i) {
            Record record;
            const QString name = QLatin1String(key) + QLatin1Char('[') + QString::number(i) + QLatin1Char(']');
            if (readNested(reader, name, array.at(i), record, fields)) {
                list.append(std::move(record));
            }
        }
        target = list;
        return true;
    });
}

// Every top-level key that toJson writes and readJson reads. A key missing here would also be
// copied into unknownMembers, though toJson would still write its own value over it.
const QStringList &knownKeys()
{
    static const QStringList keys = {
        QStringLiteral("resultsLayout"),
        QStringLiteral("showMenuBarIcon"),
        QStringLiteral("launchAtLogin"),
        QStringLiteral("hasCompletedOnboarding"),
        QStringLiteral("calendarSearchEnabled"),
        QStringLiteral("autoPasteEnabled"),
        QStringLiteral("antigravityRootName"),
        QStringLiteral("githubAccessToken"),
        QStringLiteral("mainHotkeyKeyCode"),
        QStringLiteral("mainHotkeyModifiers"),
        QStringLiteral("projectPickerShortcutKeyCode"),
        QStringLiteral("projectPickerShortcutModifiers"),
        QStringLiteral("windowHotkeys"),
        QStringLiteral("appHotkeys"),
        QStringLiteral("quickLinks"),
        QStringLiteral("quickLinksHasLoadedBefore"),
        QStringLiteral("modelProviders"),
        QStringLiteral("version"),
        QStringLiteral("lastModified"),
    };
    return keys;
}

} // namespace

MivolkSettings::ModelProviderConfig MivolkSettings::ModelProviderConfig::make(const QString &name,
                                                                              const QString &triggerPrefix,
                                                                              const QString &endpointURL,
                                                                              const QString &apiKey)
{
    // Each new provider gets a fresh id; the braces fill the fields in their declared order.
    return {newUuidText(), name, triggerPrefix, endpointURL, apiKey};
}

MivolkSettings MivolkSettings::makeDefault(const QDateTime &now)
{
    // Everything except lastModified comes from the member defaults; readJson builds on this, so a
    // member absent from a file keeps these values.
    MivolkSettings settings;
    settings.lastModified = now;
    return settings;
}

MivolkSettings MivolkSettings::withoutSecrets() const
{
    MivolkSettings copy = *this;
    // toJson still writes these members, now as empty strings, which readJson reads back as
    // present and empty.
    copy.githubAccessToken.clear();
    for (ModelProviderConfig &provider : copy.modelProviders) {
        provider.apiKey.clear();
    }
    return copy;
}

QJsonObject MivolkSettings::toJson() const
{
    QJsonObject windows;
    for (auto it = windowHotkeys.cbegin(); it != windowHotkeys.cend(); ++it) {
        windows.insert(it.key(), hotkeyToJson(it.value()));
    }
    QJsonObject apps;
    for (auto it = appHotkeys.cbegin(); it != appHotkeys.cend(); ++it) {
        apps.insert(it.key(), hotkeyToJson(it.value()));
    }
    QJsonArray links;
    for (const QuickLinkData &link : quickLinks) {
        links.append(quickLinkToJson(link));
    }
    QJsonArray models;
    for (const ModelProviderConfig &provider : modelProviders) {
        models.append(modelProviderToJson(provider));
    }
    QJsonObject object{
        {QStringLiteral("resultsLayout"), resultsLayout},
        {QStringLiteral("showMenuBarIcon"), showMenuBarIcon},
        {QStringLiteral("launchAtLogin"), launchAtLogin},
        {QStringLiteral("hasCompletedOnboarding"), hasCompletedOnboarding},
        {QStringLiteral("calendarSearchEnabled"), calendarSearchEnabled},
        {QStringLiteral("autoPasteEnabled"), autoPasteEnabled},
        {QStringLiteral("antigravityRootName"), antigravityRootName},
        {QStringLiteral("githubAccessToken"), githubAccessToken},
        {QStringLiteral("mainHotkeyKeyCode"), static_cast<double>(mainHotkeyKeyCode)},
        {QStringLiteral("mainHotkeyModifiers"), static_cast<double>(mainHotkeyModifiers)},
        {QStringLiteral("projectPickerShortcutKeyCode"), static_cast<double>(projectPickerShortcutKeyCode)},
        {QStringLiteral("projectPickerShortcutModifiers"), static_cast<double>(projectPickerShortcutModifiers)},
        {QStringLiteral("windowHotkeys"), windows},
        {QStringLiteral("appHotkeys"), apps},
        {QStringLiteral("quickLinks"), links},
        {QStringLiteral("quickLinksHasLoadedBefore"), quickLinksHasLoadedBefore},
        {QStringLiteral("modelProviders"), models},
        {QStringLiteral("version"), version},
        {QStringLiteral("lastModified"), formatStoredDate(lastModified)},
    };
    // A newer version's members go back out as they came in; ours always hold our values.
    for (auto it = unknownMembers.begin(); it != unknownMembers.end(); ++it) {
        // Our own members were inserted first, so an unknown member of the same name never
        // overrides them.
        if (!object.contains(it.key())) {
            object.insert(it.key(), it.value());
        }
    }
    return object;
}

MivolkSettings MivolkSettings::readJson(const QJsonObject &object, const QDateTime &now, QStringList &problems)
{
    MivolkSettings settings = makeDefault(now);
    // The empty path makes top-level problems read like "showMenuBarIcon" has the wrong type or
    // form.
    Reader reader(object, problems, QString());
    reader.optionalString("resultsLayout", settings.resultsLayout);
    reader.optionalBool("showMenuBarIcon", settings.showMenuBarIcon);
    reader.optionalBool("launchAtLogin", settings.launchAtLogin);
    reader.optionalBool("hasCompletedOnboarding", settings.hasCompletedOnboarding);
    reader.optionalBool("calendarSearchEnabled", settings.calendarSearchEnabled);
    reader.optionalBool("autoPasteEnabled", settings.autoPasteEnabled);
    reader.optionalString("antigravityRootName", settings.antigravityRootName);
    reader.optionalString("githubAccessToken", settings.githubAccessToken);
    reader.optionalInt("mainHotkeyKeyCode", settings.mainHotkeyKeyCode);
    reader.optionalInt("mainHotkeyModifiers", settings.mainHotkeyModifiers);
    reader.optionalInt("projectPickerShortcutKeyCode", settings.projectPickerShortcutKeyCode);
    reader.optionalInt("projectPickerShortcutModifiers", settings.projectPickerShortcutModifiers);
    readHotkeyMap(reader, "windowHotkeys", settings.windowHotkeys);
    readHotkeyMap(reader, "appHotkeys", settings.appHotkeys);
    readRecordList(reader, "quickLinks", settings.quickLinks, quickLinkFields);
    reader.optionalBool("quickLinksHasLoadedBefore", settings.quickLinksHasLoadedBefore);
    readRecordList(reader, "modelProviders", settings.modelProviders, modelProviderFields);
    reader.optionalString("version", settings.version);
    // A text that parseStoredDate rejects counts as the wrong form and keeps now from makeDefault.
    reader.read("lastModified", false, [&](const QJsonValue &value) {
        const auto date = value.isString() ? parseStoredDate(value.toString()) : std::nullopt;
        if (date) {
            settings.lastModified = *date;
        }
        return date.has_value();
    });
    // Unknown members are gathered even when other reads failed, so toJson can still write them
    // back.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!knownKeys().contains(it.key())) {
            settings.unknownMembers.insert(it.key(), it.value());
        }
    }
    return settings;
}

std::expected<MivolkSettings, QString> MivolkSettings::fromJson(const QJsonObject &object, const QDateTime &now)
{
    QStringList problems;
    MivolkSettings settings = readJson(object, now, problems);
    if (!problems.isEmpty()) {
        // Only the first problem is reported, e.g. "The value of "quickLinks[0].name" is missing";
        // the settings read so far are discarded.
        return std::unexpected(QStringLiteral("The value of ") + problems.first());
    }
    return settings;
}

bool isValidAntigravityRootName(const QString &name)
{
    // The root name must pass isSinglePathComponent from base/path_utils.h; its exact rules live
    // there.
    return isSinglePathComponent(name);
}

} // namespace mivolk
