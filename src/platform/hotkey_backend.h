#pragma once

#include <cstdint>
#include <functional>

namespace mivolk {

// What the hot-key registry asks of the desktop: grab a key combination system-wide and report its presses.
// Key codes are the ANSI virtual key codes and modifiers the Carbon masks the settings keep; the backend maps them.
class HotkeyBackend {
public:
    using PressedHandler = std::function<void(std::uint32_t id)>;

    virtual ~HotkeyBackend() = default;

    // Installs the one handler that receives the id of every pressed combination (once per press: held-down
    // auto-repeat is not a new press). Answers 0 on success, otherwise a non-zero status.
    virtual int installEventHandler(PressedHandler handler) = 0;
    virtual void removeEventHandler() = 0;

    // Grabs the combination and reports its presses under id. Answers 0 on success, otherwise a non-zero status
    // (for example when another client already holds the combination, or the key cannot be mapped).
    virtual int registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers, std::uint32_t id) = 0;
    // Releases the grab made under id; an unknown id is ignored.
    virtual void unregisterHotkey(std::uint32_t id) = 0;
};

} // namespace mivolk
