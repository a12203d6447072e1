#include "system/paste_simulator.h"

#include "platform/key_stroke_sender.h"
#include "platform/pasteboard.h"
#include "system/toast_notifier.h"

#include <QtCore/QStringList>

namespace mivolk {

namespace {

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

DefaultPasteSimulator::DefaultPasteSimulator(const FrontApplicationTracker &tracker, KeyStrokeSender &sender)
    : m_tracker(tracker), m_sender(sender)
{
}

bool DefaultPasteSimulator::simulatePaste()
{
    return m_sender.sendKeyCombination(pasteKeyCombination(m_tracker.frontApplication()));
}

void pasteWhenReadable(PasteSimulating &simulator, ClipboardReadiness &clipboard,
                       const FrontApplicationTracker &tracker, std::function<void(bool sent)> sent)
{
    const std::optional<RunningApplication> front = tracker.frontApplication();
    clipboard.whenReadable(front ? front->windowId : 0, [&simulator, sent = std::move(sent)] {
        const bool made = simulator.simulatePaste();
        if (sent) {
            sent(made);
        }
    });
}

std::function<void()> makePasteAfterHide(PasteSimulating &simulator, ToastNotifying &toasts, QString pastedMessage)
{
    return [&simulator, &toasts, pastedMessage = std::move(pastedMessage)] {
        if (simulator.simulatePaste()) {
            if (!pastedMessage.isEmpty()) {
                toasts.showToast(pastedMessage, ToastType::success);
            }
        } else {
            toasts.showToast(kPasteManuallyMessage, ToastType::info);
        }
    };
}

} // namespace mivolk
