#include "platform/linux/x11_clipboard_readiness.h"

#include "base/app_logger.h"
#include "platform/linux/x11_connection.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace mivolk {

namespace {

const QLoggingCategory &logCategory()
{
    static const QLoggingCategory &category = AppLogger::logger(QStringLiteral("ClipboardReadiness"));
    return category;
}

constexpr std::uint32_t kOwnerChanges = XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE;

} // namespace

struct X11ClipboardReadiness::Impl {
    struct Waiter {
        std::uint32_t client;
        QDeadlineTimer deadline;
        QElapsedTimer waited;
        std::function<void()> then;
    };

    std::chrono::milliseconds bound;
    xcb_connection_t *connection = nullptr;
    std::uint32_t root = 0;
    std::uint32_t clipboard = 0;
    std::uint32_t targets = 0;
    std::uint8_t ownerChangeEvent = 0; // 0: no XFixes, nothing watched
    std::uint32_t idMask = 0;
    std::uint32_t ownClient = 0;

    std::uint64_t ownership = 0; // counts the changes of owner seen
    bool owned = false;
    std::uint32_t ownedSince = 0; // the server time of the change of owner to this application (0: not known)
    QDeadlineTimer boundEnds;
    std::vector<std::uint32_t> answeredClients; // since the last change of owner
    std::vector<Waiter> waiting;
    QTimer timer;

    std::uint32_t clientOf(std::uint32_t window) const { return window & ~idMask; }

    // Asked on the server: the change of owner may still wait in the event queue.
    bool ownsClipboard() const
    {
        xcb_get_selection_owner_reply_t *reply =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard), nullptr);
        const bool ours = reply != nullptr && reply->owner != XCB_NONE && clientOf(reply->owner) == ownClient;
        std::free(reply);
        return ours;
    }
};

X11ClipboardReadiness::X11ClipboardReadiness(std::chrono::milliseconds bound) : m_impl(std::make_unique<Impl>())
{
    m_impl->bound = bound;
    m_impl->timer.setSingleShot(true);
    m_impl->timer.setTimerType(Qt::PreciseTimer);
    connect(&m_impl->timer, &QTimer::timeout, this, [this] { settle(); });

    const std::optional<X11Connection> x11 = qtX11Connection();
    if (!x11 || QCoreApplication::instance() == nullptr) {
        return;
    }
    xcb_connection_t *c = x11->connection;
    const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (xfixes == nullptr || xfixes->present == 0) {
        return;
    }
    std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 1, 0), nullptr));
    const xcb_setup_t *setup = xcb_get_setup(c);
    m_impl->connection = c;
    m_impl->root = x11->root;
    m_impl->idMask = setup->resource_id_mask;
    m_impl->ownClient = setup->resource_id_base & ~setup->resource_id_mask;
    m_impl->clipboard = internAtom(c, "CLIPBOARD");
    m_impl->targets = internAtom(c, "TARGETS");
    m_impl->ownerChangeEvent = xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
    // Selected on the root window, apart from what Qt selects on its clipboard window for itself.
    xcb_xfixes_select_selection_input(c, m_impl->root, m_impl->clipboard, kOwnerChanges);
    xcb_flush(c);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11ClipboardReadiness::~X11ClipboardReadiness()
{
    // Qt's connection closes with the application.
    if (m_impl->ownerChangeEvent == 0 || QCoreApplication::instance() == nullptr) {
        return;
    }
    QCoreApplication::instance()->removeNativeEventFilter(this);
    xcb_xfixes_select_selection_input(m_impl->connection, m_impl->root, m_impl->clipboard, 0);
    xcb_flush(m_impl->connection);
}

void X11ClipboardReadiness::whenReadable(std::uint32_t window, std::function<void()> then)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, window, then = std::move(then)]() mutable { whenReadable(window, std::move(then)); },
            Qt::QueuedConnection);
        return;
    }
    if (!m_impl->owned && m_impl->ownerChangeEvent != 0 && m_impl->ownsClipboard()) {
        // Taken, and the news of it not read yet: the bound runs from now.
        m_impl->owned = true;
        m_impl->boundEnds = QDeadlineTimer(m_impl->bound, Qt::PreciseTimer);
    }
    if (!m_impl->owned) {
        then(); // nothing of this application's to read
        return;
    }
    QElapsedTimer waited;
    waited.start();
    m_impl->waiting.push_back({m_impl->clientOf(window), m_impl->boundEnds, waited, std::move(then)});
    settle();
}

bool X11ClipboardReadiness::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || message == nullptr || m_impl->ownerChangeEvent == 0) {
        return false;
    }
    auto *event = static_cast<xcb_generic_event_t *>(message);
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == m_impl->ownerChangeEvent) {
        auto *notify = reinterpret_cast<xcb_xfixes_selection_notify_event_t *>(event);
        if (notify->window == m_impl->root && notify->selection == m_impl->clipboard) {
            ownerChanged(notify->owner, notify->selection_timestamp);
            return true; // selected for this watch alone: Qt reads its own, on its clipboard window
        }
    } else if (type == XCB_SELECTION_REQUEST) {
        auto *request = reinterpret_cast<xcb_selection_request_event_t *>(event);
        // Qt turns down a request stamped before it took the selection: that window has not been told the formats.
        const bool tooOld = request->time != XCB_CURRENT_TIME && request->time < m_impl->ownedSince;
        if (m_impl->owned && request->selection == m_impl->clipboard && request->target == m_impl->targets && !tooOld) {
            // Qt answers the request after this filter, within the same turn of the event loop.
            QMetaObject::invokeMethod(
                this,
                [this, client = m_impl->clientOf(request->requestor), ownership = m_impl->ownership] {
                    answered(client, ownership);
                },
                Qt::QueuedConnection);
        }
    }
    return false;
}

void X11ClipboardReadiness::ownerChanged(std::uint32_t owner, std::uint32_t since)
{
    ++m_impl->ownership;
    m_impl->answeredClients.clear();
    m_impl->owned = owner != XCB_NONE && m_impl->clientOf(owner) == m_impl->ownClient;
    m_impl->ownedSince = m_impl->owned ? since : 0;
    if (m_impl->owned) {
        m_impl->boundEnds = QDeadlineTimer(m_impl->bound, Qt::PreciseTimer);
    }
}

void X11ClipboardReadiness::answered(std::uint32_t client, std::uint64_t ownership)
{
    if (ownership == m_impl->ownership) {
        m_impl->answeredClients.push_back(client);
        settle();
    }
}

void X11ClipboardReadiness::settle()
{
    // A window that was answered, or whose bound has passed, goes on; the others wait for the earliest bound.
    std::vector<std::function<void()>> ready;
    QDeadlineTimer next = QDeadlineTimer::Forever;
    std::erase_if(m_impl->waiting, [&](Impl::Waiter &waiter) {
        const bool readable =
            std::ranges::find(m_impl->answeredClients, waiter.client) != m_impl->answeredClients.end();
        if (readable || waiter.deadline.hasExpired()) {
            qCDebug(logCategory(), "📋 The clipboard is readable for the front window after %lld ms: %s",
                    waiter.waited.elapsed(), readable ? "it asked and was answered" : "it did not ask in time");
            ready.push_back(std::move(waiter.then));
            return true;
        }
        next = std::min(next, waiter.deadline);
        return false;
    });
    if (m_impl->waiting.empty()) {
        m_impl->timer.stop();
    } else {
        m_impl->timer.start(std::chrono::milliseconds(std::max<qint64>(next.remainingTime(), 0)));
    }
    for (std::function<void()> &then : ready) {
        then();
    }
}

} // namespace mivolk
