/*
 * Decides what a recording shortcut recorder does with one key press, and gives the texts a
 * recorder shows while recording or after a refused key.
 */
#include "preferences/shortcut_recorder.h"

#include "launcher/launcher_keys.h"

namespace mivolk {

RecorderKeyOutcome ShortcutRecorder::outcome(ShortcutRecorderKind kind, std::optional<KeyCombination> pressed)
{
    using Kind = RecorderKeyOutcome::Kind;
    if (!pressed) {
        return {Kind::passOn, {}};
    }
    // Modifiers outside CarbonModifier::all are masked off first, so both the checks below and the
    // stored combination see only the modifiers a shortcut keeps.
    const KeyCombination key{pressed->keyCode, pressed->modifiers & CarbonModifier::all};
    if (key.keyCode == kEscapeKeyCode) {
        return {Kind::cancel, {}};
    }
    switch (kind) {
    case ShortcutRecorderKind::quickLaunch:
        // A key held with no kept modifier goes on to the window, so plain typing never replaces
        // the launcher's global hot key.
        if (key.modifiers == 0) {
            return {Kind::passOn, {}};
        }
        return {Kind::record, key};
    case ShortcutRecorderKind::projectPicker:
        if (!LocalShortcut::isValidProjectPickerShortcut(int(key.keyCode), int(key.modifiers))) {
            return {Kind::reject, key};
        }
        return {Kind::record, key};
    }
    return {Kind::passOn, {}};
}

QString ShortcutRecorder::invalidProjectPickerShortcutText()
{
    return QStringLiteral("Invalid shortcut. Use Ctrl+Key (e.g., Ctrl+K)");
}

QString ShortcutRecorder::recordingText()
{
    return QStringLiteral("Press keys...");
}

} // namespace mivolk
