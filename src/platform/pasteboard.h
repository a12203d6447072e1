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
// before the owner has answered their request for them, also when they ask late (busy); most windows never ask
// before they paste. Nothing says which a window does, but one that asks does so at every change of owner: what its
// client or its application did at earlier changes tells how long a paste key waits for it.
class ClipboardReadiness {
public:
    using WaitId = std::uint64_t;

    virtual ~ClipboardReadiness() = default;
    // Runs then(true) once the window (an X11 window id; 0 for none) of the application (its window class instance
    // name) can read the clipboard this application took last: at once when it has asked for the formats and been
    // answered, when it is known not to ask, or when this application does not hold the clipboard; for a window known
    // to ask, once it has asked and been answered, else then(false) after a long bound (a busy window: a key now would
    // be dropped); for a window nothing is known of, once answered or after a short bound since that change of owner.
    // Never blocks: the wait turns with the event loop of the thread the readiness was made on, and then runs there.
    virtual WaitId whenReadable(std::uint32_t window, const QString &application,
                                std::function<void(bool readable)> then) = 0;
    // Ends a wait at once, without its then (the launcher is opening again): answers whether the window can read the
    // clipboard now (answered, or not expected to ask). Only for a wait whose then has not run, on the same thread.
    virtual bool endWait(WaitId id) = 0;
};

} // namespace mivolk
