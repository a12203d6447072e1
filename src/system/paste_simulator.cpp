/*
 * Chooses the paste keys for the front window and delivers one paste at a time.
 * pasteKeyCombination matches the window's class or name against two terminal lists;
 * DefaultPasteSimulator sends the result. PasteDelivery keeps at most one Pending paste: it waits
 * for the clipboard to be readable in the front window, then sends the keys or shows the
 * manual-paste toast. When the launcher reopens, settle ends that wait and polls until the
 * modifier keys are released, up to a bound, before the paste goes out or is dropped; callbacks
 * queued in m_afterSettle run once nothing is pending.
 */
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
    // Only the name is lowered, so the list entries must be written in lower case to match.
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
    // Either the window identifier or the application name may carry the terminal's name.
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
    // The Shift+Insert list is checked first; with no front window, or one outside both lists, the
    // plain vKeyCode with command is sent.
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
                             const FrontApplicationTracker &tracker, ToastNotifying &toasts, Scheduler &scheduler)
    : m_simulator(simulator), m_clipboard(clipboard), m_tracker(tracker), m_toasts(toasts), m_scheduler(scheduler)
{
}

PasteDelivery::~PasteDelivery()
{
    // The poll's callback captures this, so it is cancelled before the object goes.
    if (m_keysPoll) {
        m_scheduler.cancel(*m_keysPoll);
    }
    // A settling paste has already ended its wait in settle, so it is ended only when not
    // settling.
    if (m_pending && !m_pending->settling) {
        m_clipboard.endWait(m_pending->wait); // its then would reach this object
    }
}

void PasteDelivery::pasteIntoFront(const std::optional<QString> &pastedMessage)
{
    // Any earlier paste is settled first; if it is still pending afterwards, it is waiting for
    // keys and keeps its claim on the window.
    settle();
    if (m_pending) {
        // Still waiting for the keys of the last opening: this paste has no window of its own to go to.
        finish(Pending{++m_lastPaste, 0, {}, pastedMessage}, false, KeyStrokeSender::HeldKeys::allowed);
        return;
    }
    const std::optional<RunningApplication> front = m_tracker.frontApplication();
    const std::uint64_t paste = ++m_lastPaste;
    // Pending is stored before whenReadable because the callback may run inside that call and must
    // find it.
    m_pending = Pending{paste, 0, front.value_or(RunningApplication{}), pastedMessage};
    if (!front) {
        // With no known front window there is nothing to paste into, so it finishes unreadable and
        // the toast asks for a manual paste.
        finish(*std::exchange(m_pending, std::nullopt), false, KeyStrokeSender::HeldKeys::allowed);
        return;
    }
    // The readiness may answer inside the call.
    const ClipboardReadiness::WaitId wait =
        m_clipboard.whenReadable(front->windowId, front->identifier, [this, paste](bool readable) {
            // A callback for an older paste, or one whose paste settle has taken over, is ignored.
            if (m_pending && m_pending->paste == paste && !m_pending->settling) {
                finish(*std::exchange(m_pending, std::nullopt), readable, KeyStrokeSender::HeldKeys::allowed);
            }
        });
    // If the callback already finished the paste inside whenReadable, there is no pending entry
    // left to store the wait id on.
    if (m_pending && m_pending->paste == paste) {
        m_pending->wait = wait;
    }
}

void PasteDelivery::settle(std::function<void()> then)
{
    if (then) {
        m_afterSettle.push_back(std::move(then));
    }
    if (!m_pending) {
        settled();
        return;
    }
    if (m_pending->settling) {
        return; // the keys are being waited for already
    }
    qCInfo(logCategory(), "📋 The launcher opens again while a paste waits: it goes out first or not at all");
    // When endWait returns false, the paste is finished with no key stroke and the queued
    // callbacks run at once.
    if (!m_clipboard.endWait(m_pending->wait)) {
        finish(*std::exchange(m_pending, std::nullopt), false, KeyStrokeSender::HeldKeys::refused);
        settled();
        return;
    }
    m_pending->settling = true;
    // Integer division of the two durations: a bound four times the poll interval allows four
    // polls.
    m_pending->keyPollsLeft = static_cast<int>(kHeldKeysBound / kHeldKeysPoll);
    sendOnceKeysAreUp();
}

void PasteDelivery::sendOnceKeysAreUp()
{
    // This call is the poll that fired, so its handle is dropped before a new one may be
    // scheduled.
    m_keysPoll.reset();
    if (!m_pending) {
        return;
    }
    const bool held = m_simulator.keysHeld();
    // Postfix decrement: with 4 polls left, it reschedules four times, and the fifth held reading
    // falls through.
    if (held && m_pending->keyPollsLeft-- > 0) {
        m_keysPoll = m_scheduler.schedule(kHeldKeysPoll, [this] { sendOnceKeysAreUp(); });
        return;
    }
    // Keys still held when the polls run out means no key stroke; keys released means it goes out,
    // with held keys refused.
    finish(*std::exchange(m_pending, std::nullopt), !held, KeyStrokeSender::HeldKeys::refused);
    settled();
}

void PasteDelivery::settled()
{
    // The list is swapped out before running, so a then that calls settle queues into a fresh list
    // instead of the one being walked.
    for (const std::function<void()> &then : std::exchange(m_afterSettle, {})) {
        then();
    }
}

void PasteDelivery::finish(const Pending &pending, bool readable, KeyStrokeSender::HeldKeys held)
{
    // When readable is false, simulatePaste is not called at all.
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
