/*
 * Keeps the process's global hot keys. Each registration is grabbed through the backend under an
 * id from a counter, stored by id, and indexed by its "keyCode:modifiers" signature so a second
 * registration of a combination is refused. The one press handler, installed in the constructor,
 * maps a pressed id back to its action and queues that action to the context object. releaseGrabs
 * and restoreGrabs hand the grabs to the desktop and take them back without touching either map,
 * and cleanup, run by the destructor, releases everything and removes the handler. HotkeyType
 * supplies the description for log lines and the hash.
 */
#include "system/hotkey_registry.h"

#include "base/app_logger.h"
#include "platform/hotkey_backend.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>

#include <limits>

namespace mivolk {

namespace {

// e.g. keyCode 49 with modifiers 768 gives "49:768"; equal combinations always give equal
// signatures.
QString signatureOf(std::uint32_t keyCode, std::uint32_t modifiers)
{
    return QString::number(keyCode) + QLatin1Char(':') + QString::number(modifiers);
}

} // namespace

std::optional<WindowPosition> HotkeyType::windowPosition() const
{
    // get_if yields null unless the variant currently holds a WindowPosition.
    if (const auto *position = std::get_if<WindowPosition>(&m_payload)) {
        return *position;
    }
    return std::nullopt;
}

QString HotkeyType::identifier() const
{
    if (const auto *text = std::get_if<QString>(&m_payload)) {
        return *text;
    }
    return {};
}

QString HotkeyType::description() const
{
    switch (m_kind) {
    case Kind::windowManagement:
        // Only the windowManagement factory makes this kind, and it always stores a
        // WindowPosition, so the dereference has a value.
        return QStringLiteral("Window: ") + toString(*windowPosition());
    case Kind::applicationLauncher:
        return QStringLiteral("App: ") + identifier();
    case Kind::quickLink:
        return QStringLiteral("QuickLink: ") + identifier();
    case Kind::appLauncher:
        return QStringLiteral("App Launcher");
    }
    // Reached only for a Kind value outside the four enumerators.
    return {};
}

// Hashes the kind, then the payload: the placement for window keys, otherwise identifier(), which
// is empty for appLauncher. Equal types therefore hash equally.
size_t qHash(const HotkeyType &type, size_t seed) noexcept
{
    seed = ::qHash(static_cast<int>(type.kind()), seed);
    if (const auto position = type.windowPosition()) {
        return qHash(*position, seed);
    }
    return ::qHash(type.identifier(), seed);
}

QString hotkeyRegistryErrorText(HotkeyRegistryError error)
{
    switch (error) {
    case HotkeyRegistryError::conflict:
        return QStringLiteral("This key combination is already used by another Mivolk hot key.");
    case HotkeyRegistryError::notAllowed:
        return QStringLiteral("A global hot key with a letter, digit, symbol or Space needs Ctrl, Alt or Meta; "
                              "otherwise it would take over ordinary typing.");
    case HotkeyRegistryError::unavailable:
        return QStringLiteral("Global hot keys are not available on this desktop; they need an X11 session.");
    case HotkeyRegistryError::refusedBySystem:
        return QStringLiteral("The desktop refused this key combination; another application may already use it.");
    }
    return {};
}

QString HotkeyRegistration::signature() const
{
    return signatureOf(keyCode, modifiers);
}

HotkeyRegistry::HotkeyRegistry(HotkeyBackend &backend, QObject *context) : m_backend(backend), m_context(context)
{
    qCInfo(AppLogger::hotkeyRegistry(), "🏗️ HotkeyRegistry initializing...");
    // The status is kept; every later registerHotkey is refused as unavailable while it is
    // non-zero.
    installGlobalEventHandler();
}

HotkeyRegistry::~HotkeyRegistry()
{
    qCInfo(AppLogger::hotkeyRegistry(), "🧹 HotkeyRegistry deinitializing...");
    cleanup();
}

void HotkeyRegistry::installGlobalEventHandler()
{
    qCInfo(AppLogger::hotkeyRegistry(), "🔧 Installing global event handler...");
    // The handler captures this; cleanup removes it before the registry is destroyed.
    m_eventHandlerStatus = m_backend.installEventHandler([this](std::uint32_t id) { handlePressed(id); });
    if (m_eventHandlerStatus == 0) {
        qCInfo(AppLogger::hotkeyRegistry(), "✅ Global event handler installed successfully");
    } else {
        qCCritical(AppLogger::hotkeyRegistry(), "❌ Failed to install global event handler: status=%d",
                   m_eventHandlerStatus);
    }
}

void HotkeyRegistry::handlePressed(std::uint32_t id)
{
    const auto it = m_registrations.constFind(id);
    // A press for an id no longer registered, e.g. one released while its press was in flight, or
    // arriving after the context object is gone, is dropped.
    if (it == m_registrations.cend() || !m_context) {
        return;
    }
    // Never run inside the handler: the action may change the registrations the handler is walking.
    QMetaObject::invokeMethod(m_context.data(), it->action, Qt::QueuedConnection);
}

std::expected<std::uint32_t, HotkeyRegistryError>
HotkeyRegistry::registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers, const HotkeyType &type, Action action)
{
    const QString signature = signatureOf(keyCode, modifiers);
    const QByteArray description = type.description().toUtf8();

    // Both maps are updated together on register and unregister; the second lookup confirms the id
    // still names a live registration.
    const auto existing = m_signatureToId.constFind(signature);
    if (existing != m_signatureToId.cend() && m_registrations.contains(*existing)) {
        qCCritical(AppLogger::hotkeyRegistry(), "⚠️ Hotkey conflict: %s already registered for %s",
                   qUtf8Printable(signature), qUtf8Printable(m_registrations.value(*existing).type.description()));
        return std::unexpected(HotkeyRegistryError::conflict);
    }
    // The checks run in a fixed order: a conflicting combination is reported as conflict even on a
    // desktop without hot-key support.
    if (!KeyCodes::isAllowedGlobalKey({keyCode, modifiers})) {
        qCWarning(AppLogger::hotkeyRegistry(),
                  "⚠️ Refused hotkey %s for %s: a printable key needs Ctrl, Alt or Meta", qUtf8Printable(signature),
                  description.constData());
        return std::unexpected(HotkeyRegistryError::notAllowed);
    }
    // A grab that could never fire must not be reported as a success.
    if (m_eventHandlerStatus != 0) {
        qCCritical(AppLogger::hotkeyRegistry(), "❌ Failed to register hotkey %s for %s: status=%d",
                   qUtf8Printable(signature), description.constData(), m_eventHandlerStatus);
        return std::unexpected(HotkeyRegistryError::unavailable);
    }
    // The counter is 64-bit; once id 4294967295 has been handed out it reads 4294967296 and every
    // later request is refused here.
    if (m_nextHotkeyId > std::numeric_limits<std::uint32_t>::max()) {
        qCCritical(AppLogger::hotkeyRegistry(), "❌ Failed to register hotkey %s for %s: no identifiers left",
                   qUtf8Printable(signature), description.constData());
        return std::unexpected(HotkeyRegistryError::refusedBySystem);
    }

    // The id is used up before the desktop answers, so a refused attempt never hands its id out later.
    const auto id = static_cast<std::uint32_t>(m_nextHotkeyId++);
    // Any non-zero backend status counts as a refusal by the desktop.
    const int status = m_backend.registerHotkey(keyCode, modifiers, id);
    if (status != 0) {
        qCCritical(AppLogger::hotkeyRegistry(), "❌ Failed to register hotkey %s for %s: status=%d",
                   qUtf8Printable(signature), description.constData(), status);
        return std::unexpected(HotkeyRegistryError::refusedBySystem);
    }

    // The maps change only after the backend grab succeeded, so a refused attempt leaves no entry
    // behind.
    m_registrations.insert(id, HotkeyRegistration{id, keyCode, modifiers, type, std::move(action)});
    m_signatureToId.insert(signature, id);
    qCInfo(AppLogger::hotkeyRegistry(), "✅ Registered hotkey %s with ID %u for %s", qUtf8Printable(signature), id,
           description.constData());
    return id;
}

// An unknown id, e.g. a second unregister of the same id, is logged and ignored without calling
// the backend.
void HotkeyRegistry::unregisterHotkey(std::uint32_t id)
{
    const auto it = m_registrations.find(id);
    if (it == m_registrations.end()) {
        qCCritical(AppLogger::hotkeyRegistry(), "⚠️ Attempted to unregister non-existent hotkey ID %u", id);
        return;
    }
    // The description is copied before erase, because the registration it belongs to is destroyed
    // there.
    m_backend.unregisterHotkey(id);
    m_signatureToId.remove(it->signature());
    const QString description = it->type.description();
    m_registrations.erase(it);
    qCInfo(AppLogger::hotkeyRegistry(), "🗑️ Unregistered hotkey ID %u for %s", id, qUtf8Printable(description));
}

// Both maps stay filled, so ids, signatures and the conflict check remain valid while the grabs
// are released.
void HotkeyRegistry::releaseGrabs()
{
    for (auto it = m_registrations.cbegin(); it != m_registrations.cend(); ++it) {
        m_backend.unregisterHotkey(it.key());
    }
    qCInfo(AppLogger::hotkeyRegistry(), "Released %lld hotkey grabs", static_cast<long long>(m_registrations.size()));
}

// Each registration is grabbed again under its original id; a failed one is counted and logged but
// stays registered.
int HotkeyRegistry::restoreGrabs()
{
    int failed = 0;
    for (auto it = m_registrations.cbegin(); it != m_registrations.cend(); ++it) {
        if (m_backend.registerHotkey(it->keyCode, it->modifiers, it.key()) != 0) {
            qCCritical(AppLogger::hotkeyRegistry(), "❌ Could not take back hotkey %s (ID %u)",
                       qUtf8Printable(it->signature()), it.key());
            ++failed;
        }
    }
    return failed;
}

// Called by the destructor: releases every grab, forgets all registrations, then removes the
// handler.
void HotkeyRegistry::cleanup()
{
    for (auto it = m_registrations.cbegin(); it != m_registrations.cend(); ++it) {
        m_backend.unregisterHotkey(it.key());
    }
    m_registrations.clear();
    m_signatureToId.clear();
    // The handler is removed only if it was installed; setting -1 afterwards keeps a second
    // cleanup from removing it again and makes later registrations fail as unavailable.
    if (m_eventHandlerStatus == 0) {
        m_backend.removeEventHandler();
        m_eventHandlerStatus = -1;
    }
    qCInfo(AppLogger::hotkeyRegistry(), "✅ HotkeyRegistry cleanup completed");
}

} // namespace mivolk
