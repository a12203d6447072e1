#pragma once

#include "base/key_codes.h"
#include "system/window_position.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <variant>

class QObject;

namespace mivolk {

class HotkeyBackend;

// What a global hot key is for. Equal and hashed by kind and payload.
class HotkeyType {
public:
    enum class Kind { windowManagement, applicationLauncher, quickLink, appLauncher };

    static HotkeyType windowManagement(WindowPosition position) { return HotkeyType(Kind::windowManagement, position); }
    // bundleId: the application's desktop-file id.
    static HotkeyType applicationLauncher(const QString &bundleId) { return {Kind::applicationLauncher, bundleId}; }
    static HotkeyType quickLink(const QString &quickLinkId) { return {Kind::quickLink, quickLinkId}; }
    static HotkeyType appLauncher() { return {Kind::appLauncher, std::monostate{}}; }

    Kind kind() const { return m_kind; }
    // The placement of a windowManagement key.
    std::optional<WindowPosition> windowPosition() const;
    // The bundle id or quick-link id; empty for the other kinds.
    QString identifier() const;

    // For log lines: "Window: left-half", "App: <id>", "QuickLink: <id>", "App Launcher".
    QString description() const;

    bool operator==(const HotkeyType &) const = default;

private:
    using Payload = std::variant<std::monostate, WindowPosition, QString>;
    HotkeyType(Kind kind, Payload payload) : m_kind(kind), m_payload(std::move(payload)) {}

    Kind m_kind;
    Payload m_payload;
};

size_t qHash(const HotkeyType &type, size_t seed = 0) noexcept;

// Why a registration was refused.
enum class HotkeyRegistryError {
    conflict,       // the combination is already registered in this process
    notAllowed,     // a printable key without Ctrl, Alt or Meta would take ordinary typing
    unavailable,    // no global hot-key support on this desktop (no event handler)
    refusedBySystem // the desktop refused the grab (another client holds it, or the key cannot be mapped)
};

QString hotkeyRegistryErrorText(HotkeyRegistryError error);

// One registered hot key.
struct HotkeyRegistration {
    std::uint32_t id = 0;
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
    HotkeyType type = HotkeyType::appLauncher();
    std::function<void()> action;

    // The combination key "keyCode:modifiers", e.g. "49:768".
    QString signature() const;
};

// The only owner of the process's global hot keys. It grabs each combination through the desktop backend under
// an id of its own, refuses a second registration of a combination, and runs a pressed key's action queued on the
// context object's thread (the main thread), so an action may itself register or unregister keys.
// Main thread only.
class HotkeyRegistry {
public:
    using Action = std::function<void()>;

    // backend must outlive the registry; actions are queued to context (dropped once it is gone). Installs the
    // one press handler on the backend.
    HotkeyRegistry(HotkeyBackend &backend, QObject *context);
    ~HotkeyRegistry();
    HotkeyRegistry(const HotkeyRegistry &) = delete;
    HotkeyRegistry &operator=(const HotkeyRegistry &) = delete;

    // The new id (counting up from 1, never reused), or why nothing was registered. An attempt the desktop
    // refuses uses up its id.
    std::expected<std::uint32_t, HotkeyRegistryError> registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                                     const HotkeyType &type, Action action);
    void unregisterHotkey(std::uint32_t id);

    // For a restart: hands every grab back to the desktop while keeping the registrations, so that a new instance
    // can take the keys; restoreGrabs takes them again (after a failed restart) and answers how many it could not.
    void releaseGrabs();
    int restoreGrabs();

    // 0 when the press handler is installed, otherwise the backend's status.
    int eventHandlerStatus() const { return m_eventHandlerStatus; }

private:
    void installGlobalEventHandler();
    void handlePressed(std::uint32_t id);
    void cleanup();

    HotkeyBackend &m_backend;
    QPointer<QObject> m_context;
    QHash<std::uint32_t, HotkeyRegistration> m_registrations;
    QHash<QString, std::uint32_t> m_signatureToId;
    std::uint64_t m_nextHotkeyId = 1; // wider than an id, so running out is noticed instead of wrapping
    int m_eventHandlerStatus = -1;
};

} // namespace mivolk
