#pragma once

#include "platform/pasteboard.h"

#include <QtCore/QAbstractNativeEventFilter>
#include <QtCore/QObject>

#include <chrono>
#include <memory>

namespace mivolk {

// The clipboard's readiness on X11, read on Qt's own connection: the changes of the CLIPBOARD selection's owner
// (XFixes) and the requests other clients send this application for its formats (TARGETS). A request counts for
// every window of the client that sent it (X gives each client a range of resource ids of its own) once Qt has
// answered it: the native event filter sees the request before Qt does, so the answer is out by the next turn of
// the event loop. What each client and each application did at earlier changes of owner is kept for the life of
// the process: a request soon after a change, before a paste key went to that client, says it asks, and so does one
// after the key that no read of the same moment follows (a busy client answering the change late); a wait whose
// short bound passed without one says it does not. Made, and asked, on the GUI thread; made before the clipboard is
// taken, so that it sees the change.
class X11ClipboardReadiness final : public QObject, public ClipboardReadiness, private QAbstractNativeEventFilter {
public:
    // How long after this application took the clipboard a window nothing is known of is waited for. The focus's way
    // back to that window takes part of it anyway.
    static constexpr std::chrono::milliseconds kUnknownBound{150};
    // How long a window known to ask is waited for, from when the paste asks: a terminal busy for a moment (output,
    // a loaded machine) asks late, and a person still takes the paste as the answer to Return.
    static constexpr std::chrono::milliseconds kAskerBound{1500};

    explicit X11ClipboardReadiness(std::chrono::milliseconds unknownBound = kUnknownBound,
                                   std::chrono::milliseconds askerBound = kAskerBound);
    ~X11ClipboardReadiness() override;
    X11ClipboardReadiness(const X11ClipboardReadiness &) = delete;
    X11ClipboardReadiness &operator=(const X11ClipboardReadiness &) = delete;

    WaitId whenReadable(std::uint32_t window, const QString &application,
                        std::function<void(bool readable)> then) override;
    bool endWait(WaitId id) override;

private:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    // ours: this application took the clipboard; since: the server time it did (0: not known yet).
    void ownerChanged(bool ours, std::uint32_t since);
    void answered(std::uint32_t client, std::uint64_t ownership);
    void settle();

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace mivolk
