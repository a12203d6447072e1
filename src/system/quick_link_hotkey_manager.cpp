/*
 * Binds a global hotkey to each quick link whose settings ask for one, and opens that link's
 * target when the key is pressed. Bindings live in m_bindings, keyed by quick link id. bind is the
 * only path that adds or replaces one, and unregisterHotkey the only one that drops one.
 * reloadHotkeys first removes bindings whose link is gone or no longer wants a key, then registers
 * again from the stored settings. A press looks the link up again by id and checks its target
 * again, so edits to the address take effect without rebinding.
 */
#include "system/quick_link_hotkey_manager.h"

#include "base/app_logger.h"
#include "config/settings_manager.h"
#include "platform/url_opener.h"
#include "system/quick_link.h"

#include <algorithm>

namespace mivolk {

namespace {

const QLoggingCategory &log()
{
    return AppLogger::quickLinkHotkeyManager();
}

} // namespace

QuickLinkHotkeyManager::QuickLinkHotkeyManager(HotkeyRegistry &registry, SettingsManager &settings, UrlOpener &opener)
    : m_settings(settings), m_opener(opener), m_bindings(registry)
{
    qCInfo(log(), "🚀 QuickLinkHotkeyManager initializing...");
    // The list of failed hotkeys that registering returns is discarded here; only the number of
    // bindings is logged.
    setupHotkeys();
}

QuickLinkHotkeyManager::~QuickLinkHotkeyManager()
{
    qCInfo(log(), "🧹 QuickLinkHotkeyManager deinitializing...");
    // Removes every binding, so the registry keeps no action for this manager's links.
    unregisterAllHotkeys();
}

void QuickLinkHotkeyManager::setupHotkeys()
{
    qCInfo(log(), "📋 Loading saved QuickLink hotkeys...");
    registerStoredHotkeys();
    qCInfo(log(), "✅ Finished loading QuickLink hotkeys. Total registered: %lld",
           static_cast<long long>(m_bindings.size()));
}

QStringList QuickLinkHotkeyManager::reloadHotkeys()
{
    const QList<QuickLink> &links = m_settings.settings().quickLinks;
    for (const QString &quickLinkId : m_bindings.keys()) {
        // A binding survives only if a link with that id still exists and still asks for a hotkey;
        // survivors are bound again by registerStoredHotkeys through replace.
        const bool stillWanted = std::any_of(links.cbegin(), links.cend(), [&](const QuickLink &link) {
            return link.id == quickLinkId && asksForHotkey(link.hotkey, link.keyCode);
        });
        if (!stillWanted) {
            unregisterHotkey(quickLinkId);
        }
    }
    return registerStoredHotkeys();
}

QStringList QuickLinkHotkeyManager::registerStoredHotkeys()
{
    QStringList failed;
    // A copy: registering must not walk a list that a press could change.
    const QList<QuickLink> links = m_settings.settings().quickLinks;
    for (const QuickLink &link : links) {
        if (!asksForHotkey(link.hotkey, link.keyCode)) {
            continue;
        }
        // A link whose target cannot be opened is skipped and logged, and is not counted among the
        // failures returned.
        if (const auto target = openableQuickLinkUrl(link); !target) {
            qCWarning(log(), "⚠️ Skipping QuickLink hotkey for %s: %s", qUtf8Printable(link.id),
                      qUtf8Printable(quickLinkTargetErrorText(target.error())));
            continue;
        }
        if (!bind(link.id, link.hotkey, link.keyCode, link.modifiers)) {
            // The failure text uses the stored combination text when there is one and an empty
            // string otherwise, together with the link's name.
            failed.append(failedHotkeyText(link.keyCode, link.modifiers, link.hotkey.value_or(QString()), link.name));
        }
    }
    return failed;
}

HotkeyRegistry::Action QuickLinkHotkeyManager::pressAction(const QString &quickLinkId) const
{
    // The action keeps only a weak reference to m_self, so a press that arrives after that
    // reference has been released does nothing.
    return [self = std::weak_ptr<QuickLinkHotkeyManager *>(m_self), quickLinkId] {
        const auto manager = self.lock();
        if (!manager) {
            return;
        }
        qCInfo(log(), "🎯 QuickLink hotkey pressed for %s", qUtf8Printable(quickLinkId));
        (*manager)->executeQuickLink(quickLinkId);
    };
}

std::expected<void, HotkeyError> QuickLinkHotkeyManager::updateHotkey(const QString &quickLinkId,
                                                                      const std::optional<QString> &keyCombo,
                                                                      std::int64_t keyCode, std::int64_t modifiers)
{
    qCInfo(log(), "🔄 Updating QuickLink hotkey for %s: '%s'", qUtf8Printable(quickLinkId),
           keyCombo ? qUtf8Printable(*keyCombo) : "nil");
    return bind(quickLinkId, keyCombo, keyCode, modifiers);
}

std::expected<void, HotkeyError> QuickLinkHotkeyManager::bind(const QString &quickLinkId,
                                                              const std::optional<QString> &keyCombo,
                                                              std::int64_t keyCode, std::int64_t modifiers)
{
    const QByteArray id = quickLinkId.toUtf8();
    // Asking for no hotkey is how a binding is cleared: any old one is removed and the call
    // succeeds.
    if (!asksForHotkey(keyCombo, keyCode)) {
        unregisterHotkey(quickLinkId);
        return {};
    }
    const auto key = storedKeyCombination(keyCode, modifiers);
    // An invalid stored combination leaves any existing binding in place, and the error reports
    // that binding's key, or nothing when there is none.
    if (!key) {
        qCCritical(log(), "⚠️ Invalid QuickLink hotkey for %s (%s), skipping", id.constData(),
                   qUtf8Printable(key.error()));
        return std::unexpected(HotkeyError{HotkeyErrorCode::invalidParameters, 0, std::nullopt,
                                           m_bindings.find(quickLinkId).transform([](auto b) { return b.key; })});
    }
    if (const auto earlier = m_bindings.find(quickLinkId)) {
        qCInfo(log(), "🗑️ Unregistering QuickLink hotkey ID %u for %s", earlier->id, id.constData());
    }
    // replace swaps the earlier binding for the new one; on failure its error says whether the
    // earlier binding came back.
    const auto registered =
        m_bindings.replace(quickLinkId, *key, HotkeyType::quickLink(quickLinkId), pressAction(quickLinkId));
    if (registered) {
        qCInfo(log(), "✅ Registered QuickLink hotkey for %s with ID %u", id.constData(), *registered);
        return {};
    }
    qCCritical(log(), "❌ Failed to register QuickLink hotkey for %s through registry", id.constData());
    if (registered.error().restored) {
        // Reached only when restored is set, so find returns the reinstated binding and its id can
        // be read.
        qCInfo(log(), "✅ Previous QuickLink hotkey for %s restored with ID %u", id.constData(),
               m_bindings.find(quickLinkId)->id);
    }
    return std::unexpected(
        HotkeyError{HotkeyErrorCode::registrationFailed, -1, registered.error().reason, registered.error().restored});
}

void QuickLinkHotkeyManager::unregisterHotkey(const QString &quickLinkId)
{
    // An id without a binding is ignored, so the call does nothing for it.
    if (const auto earlier = m_bindings.find(quickLinkId)) {
        qCInfo(log(), "🗑️ Unregistering QuickLink hotkey ID %u for %s", earlier->id, qUtf8Printable(quickLinkId));
        m_bindings.remove(quickLinkId);
    }
}

void QuickLinkHotkeyManager::unregisterAllHotkeys()
{
    for (const QString &quickLinkId : m_bindings.keys()) {
        unregisterHotkey(quickLinkId);
    }
}

void QuickLinkHotkeyManager::executeQuickLink(const QString &quickLinkId)
{
    // The link is looked up at press time, so the current settings decide what opens; a press for
    // a link that is no longer stored is logged and ignored.
    const QList<QuickLink> &links = m_settings.settings().quickLinks;
    const auto it =
        std::find_if(links.cbegin(), links.cend(), [&](const QuickLink &link) { return link.id == quickLinkId; });
    if (it == links.cend()) {
        qCCritical(log(), "❌ QuickLink with ID %s not found", qUtf8Printable(quickLinkId));
        return;
    }
    const QuickLink link = *it;
    qCInfo(log(), "🚀 Executing QuickLink: %s", qUtf8Printable(link.name));
    // Checked again at press time, since a file may have gone since the binding was made.
    const auto url = openableQuickLinkUrl(link);
    if (!url) {
        if (url.error() == QuickLinkTargetError::invalidUrl) {
            qCCritical(log(), "❌ Invalid URL for QuickLink: %s", qUtf8Printable(link.name));
        } else {
            qCCritical(log(), "❌ Not opening QuickLink %s: %s", qUtf8Printable(link.name),
                       qUtf8Printable(quickLinkTargetErrorText(url.error())));
        }
        return;
    }
    m_opener.openUrl(*url);
}

std::optional<std::uint32_t> QuickLinkHotkeyManager::hotkeyId(const QString &quickLinkId) const
{
    // The registry id of the link's binding, or nothing when it has none.
    return m_bindings.find(quickLinkId).transform([](const auto &binding) { return binding.id; });
}

} // namespace mivolk
