#pragma once

#include "base/key_codes.h"

#include <optional>

namespace mivolk {

// The General tab's two shortcut recorders: the launcher's global hot key and the project-picker shortcut that
// only the launcher window reacts to.
enum class ShortcutRecorderKind { quickLaunch, projectPicker };

// What one key press does to a recorder that is recording.
struct RecorderKeyOutcome {
    enum class Kind {
        passOn, // not for the recorder: the key goes on to the window, and the recorder keeps listening
        cancel, // Escape: recording ends, nothing is stored
        record, // the combination becomes the recorder's new shortcut
        reject, // not allowed for this recorder: recording ends with an error
    };
    Kind kind = Kind::passOn;
    KeyCombination combination;

    bool operator==(const RecorderKeyOutcome &) const = default;
};

struct ShortcutRecorder {
    static constexpr std::uint32_t kEscapeKeyCode = 53;
    static constexpr KeyCombination kDefaultProjectPickerKey{40, CarbonModifier::command};

    // pressed: the press as a stored combination (KeyCodes::fromQt); none for a modifier alone or a key the
    // table does not know. The launcher key takes any key held with at least one modifier; the project picker
    // takes what LocalShortcut::isValidProjectPickerShortcut allows.
    static RecorderKeyOutcome outcome(ShortcutRecorderKind kind, std::optional<KeyCombination> pressed);

    // "Invalid shortcut. Use Ctrl+Key (e.g., Ctrl+K)"
    static QString invalidProjectPickerShortcutText();
    // "Press keys..."
    static QString recordingText();
};

} // namespace mivolk
