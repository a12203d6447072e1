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
// the event loop. Made, and asked, on the GUI thread; made before the clipboard is taken, so that it sees the change.
class X11ClipboardReadiness final : public QObject, public ClipboardReadiness, private QAbstractNativeEventFilter {
public:
    // How long after this application took the clipboard a window that never asks (xterm, kitty) is waited for.
    // The focus's way back to that window takes part of it anyway.
    static constexpr std::chrono::milliseconds kDefaultBound{150};

    explicit X11ClipboardReadiness(std::chrono::milliseconds bound = kDefaultBound);
    ~X11ClipboardReadiness() override;
    X11ClipboardReadiness(const X11ClipboardReadiness &) = delete;
    X11ClipboardReadiness &operator=(const X11ClipboardReadiness &) = delete;

    void whenReadable(std::uint32_t window, std::function<void()> then) override;

private:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    void ownerChanged(std::uint32_t owner, std::uint32_t since);
    void answered(std::uint32_t client, std::uint64_t ownership);
    void settle();

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace mivolk
