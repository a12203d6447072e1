#include "system/paste_simulator.h"

#include "base/app_logger.h"
#include "platform/key_stroke_sender.h"
#include "platform/pasteboard.h"
#include "system/toast_notifier.h"

#include <QtCore/QStringList>

#include <utility>

namespace mivolk {

namespace {

const QLoggingCategory &logCategory()
{
    static const QLoggingCategory &category = AppLogger::logger(QStringLiteral("PasteDelivery"));
    return category;
}

// Window class names are matched as given, as a prefix before "-" ("gnome-terminal-server", "st-256color") or as
// the last part of a reverse-domain name ("org.wezfurlong.wezterm").
bool namesOneOf(const QString &name, const QStringList &terminals)
{
    const QString lower = name.toLower();
    for (const QString &terminal : terminals) {
        if (lower == terminal || lower.startsWith(terminal + QLatin1Char('-')) ||
            lower.endsWith(QLatin1Char('.') + terminal)) {
            return true;
        }
    }
    return false;
}

bool windowIsOneOf(const RunningApplication &window, const QStringList &terminals)
{
    return namesOneOf(window.identifier, terminals) || namesOneOf(window.name, terminals);
}

} // namespace

KeyCombination pasteKeyCombination(const std::optional<RunningApplication> &front)
{
    static const QStringList shiftInsertTerminals{QStringLiteral("xterm"), QStringLiteral("urxvt")};
    static const QStringList ctrlShiftVTerminals{QStringLiteral("gnome-terminal"),
                                                 QStringLiteral("konsole"),
                                                 QStringLiteral("xfce4-terminal"),
                                                 QStringLiteral("lxterminal"),
                                                 QStringLiteral("mate-terminal"),
                                                 QStringLiteral("qterminal"),
                                                 QStringLiteral("terminator"),
                                                 QStringLiteral("tilix"),
                                                 QStringLiteral("kitty"),
                                                 QStringLiteral("alacritty"),
                                                 QStringLiteral("wezterm"),
                                                 QStringLiteral("foot"),
                                                 QStringLiteral("ghostty"),
                                                 QStringLiteral("ptyxis"),
                                                 QStringLiteral("sakura"),
                                                 QStringLiteral("terminology"),
                                                 QStringLiteral("st")};
    constexpr std::uint32_t insertKey = 114; // the Help key's code, Insert on PC keyboards
    if (front && windowIsOneOf(*front, shiftInsertTerminals)) {
        return {insertKey, CarbonModifier::shift};
    }
    if (front && windowIsOneOf(*front, ctrlShiftVTerminals)) {
        return {DefaultPasteSimulator::vKeyCode, CarbonModifier::command | CarbonModifier::shift};
    }
    return {DefaultPasteSimulator::vKeyCode, CarbonModifier::command};
}

DefaultPasteSimulator::DefaultPasteSimulator(KeyStrokeSender &sender) : m_sender(sender) {}

bool DefaultPasteSimulator::simulatePaste(const RunningApplication &into, KeyStrokeSender::HeldKeys held)
{
    return m_sender.sendKeyCombination(into.windowId, pasteKeyCombination(into), held);
}

PasteDelivery::PasteDelivery(PasteSimulating &simulator, ClipboardReadiness &clipboard,
                             const FrontApplicationTracker &tracker, ToastNotifying &toasts)
    : m_simulator(simulator), m_clipboard(clipboard), m_tracker(tracker), m_toasts(toasts)
{
}

PasteDelivery::~PasteDelivery()
{
    if (m_pending) {
        m_clipboard.endWait(m_pending->wait); // its then would reach this object
    }
}

void PasteDelivery::pasteIntoFront(const std::optional<QString> &pastedMessage)
{
    settle();
    const std::optional<RunningApplication> front = m_tracker.frontApplication();
    const std::uint64_t paste = ++m_lastPaste;
    m_pending = Pending{paste, 0, front.value_or(RunningApplication{}), pastedMessage};
    if (!front) {
        finish(*std::exchange(m_pending, std::nullopt), false, KeyStrokeSender::HeldKeys::allowed);
        return;
    }
    // The readiness may answer inside the call.
    const ClipboardReadiness::WaitId wait =
        m_clipboard.whenReadable(front->windowId, front->identifier, [this, paste](bool readable) {
            if (m_pending && m_pending->paste == paste) {
                finish(*std::exchange(m_pending, std::nullopt), readable, KeyStrokeSender::HeldKeys::allowed);
            }
        });
    if (m_pending && m_pending->paste == paste) {
        m_pending->wait = wait;
    }
}

void PasteDelivery::settle()
{
    if (!m_pending) {
        return;
    }
    const Pending pending = *std::exchange(m_pending, std::nullopt);
    qCInfo(logCategory(), "📋 The launcher opens again while a paste waits: it goes out now or not at all");
    finish(pending, m_clipboard.endWait(pending.wait), KeyStrokeSender::HeldKeys::refused);
}

void PasteDelivery::finish(const Pending &pending, bool readable, KeyStrokeSender::HeldKeys held)
{
    const bool sent = readable && m_simulator.simulatePaste(pending.into, held);
    qCInfo(logCategory(), "📋 Paste into %s: %s", qUtf8Printable(pending.into.displayName()),
           sent ? "the key stroke went out" : "no key stroke, the user is asked to paste by hand");
    if (!sent) {
        m_toasts.showToast(kPasteManuallyMessage, ToastType::info);
    } else if (pending.message && !pending.message->isEmpty()) {
        m_toasts.showToast(*pending.message, ToastType::success);
    }
}

} // namespace mivolk
