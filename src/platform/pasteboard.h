#pragma once

#include <QtCore/QString>

#include <cstdint>
#include <functional>

namespace mivolk {

enum class PasteboardType {
    string, // plain text (UTF-8)
};

// Where copied text goes: the desktop's clipboard. Callable from any thread.
class PasteboardWriting {
public:
    virtual ~PasteboardWriting() = default;
    virtual void clearContents() = 0;
    virtual void setString(const QString &text, PasteboardType type) = 0;
};

// Whether a window can read what this application put on the clipboard last. Some terminals (gnome-terminal,
// mate-terminal) forget the clipboard's formats at every change of its owner and drop a paste key that comes
// before the owner has answered their request for them; a paste key goes out once this says so.
class ClipboardReadiness {
public:
    virtual ~ClipboardReadiness() = default;
    // Runs then once the window (an X11 window id; 0 for none) has asked for the formats of the clipboard this
    // application took last and been answered, or once a short bound since that change of owner has passed (a window
    // that never asks), or at once when this application does not hold the clipboard. Never blocks: the wait turns
    // with the event loop of the thread the readiness was made on, and then runs there.
    virtual void whenReadable(std::uint32_t window, std::function<void()> then) = 0;
};

} // namespace mivolk
