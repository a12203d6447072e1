#include "platform/linux/x11_clipboard_readiness.h"

#include "base/app_logger.h"
#include "platform/linux/x11_connection.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <utility>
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
    // What a client or an application does at a change of the clipboard's owner.
    enum class Asks { unknown, yes, no };

    struct Waiter {
        WaitId id;
        std::uint32_t client;
        QString application;
        Asks expected;
        QDeadlineTimer deadline;
        QElapsedTimer waited;
        std::function<void(bool)> then;
    };

    std::chrono::milliseconds unknownBound;
    std::chrono::milliseconds askerBound;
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
    // Taken by this application, and the server's news of it not read yet: a request read now was made before the
    // change (the news comes first), so it answers none of this one.
    bool takeUnreported = false;
    QDeadlineTimer boundEnds;    // of a window nothing is known of
    QDeadlineTimer teachingEnds; // a request later than this is a person pasting, not a reply to the change
    std::vector<std::uint32_t> answeredClients; // since the last change of owner
    std::vector<std::uint32_t> pastedClients;   // let go to paste since then: their requests read the paste
    // Requests since then from clients a paste key went to, by client and the time they carry: for the formats soon
    // after the change, and for the content. A paste that reads asks for both at the time of its key; a request for
    // the formats with no read of its time is the client answering the change late (busy), so it asks.
    struct Stamped {
        std::uint32_t client;
        std::uint32_t time;
        bool operator==(const Stamped &) const = default;
    };
    std::vector<Stamped> lateAsks;
    std::vector<Stamped> reads;
    std::vector<Waiter> waiting;
    WaitId lastId = 0;
    QTimer timer;

    std::unordered_map<std::uint32_t, Asks> clientAsks;
    std::unordered_map<std::uint32_t, QString> applicationOfClient;
    QHash<QString, Asks> applicationAsks;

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

    void took()
    {
        owned = true;
        boundEnds = QDeadlineTimer(unknownBound, Qt::PreciseTimer);
        teachingEnds = QDeadlineTimer(askerBound, Qt::PreciseTimer);
    }

    bool wasAnswered(std::uint32_t client) const
    {
        return std::ranges::find(answeredClients, client) != answeredClients.end();
    }

    // The client's own record first: windows of one class may be served by clients that differ.
    Asks expectedOf(std::uint32_t client, const QString &application) const
    {
        if (const auto known = clientAsks.find(client); known != clientAsks.end() && known->second != Asks::unknown) {
            return known->second;
        }
        return application.isEmpty() ? Asks::unknown : applicationAsks.value(application, Asks::unknown);
    }

    void learn(std::uint32_t client, Asks asks)
    {
        if (client == 0) {
            return;
        }
        clientAsks[client] = asks;
        if (const auto application = applicationOfClient.find(client); application != applicationOfClient.end()) {
            applicationAsks[application->second] = asks;
        }
    }

    void forget(std::uint32_t client)
    {
        clientAsks.erase(client);
        if (const auto application = applicationOfClient.find(client); application != applicationOfClient.end()) {
            applicationAsks.remove(application->second);
        }
    }
};

X11ClipboardReadiness::X11ClipboardReadiness(std::chrono::milliseconds unknownBound,
                                             std::chrono::milliseconds askerBound)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->unknownBound = unknownBound;
    m_impl->askerBound = askerBound;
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
    // This application's own take is known as it happens; its news from the server may be read only after the
    // window a paste goes to is seen in front again (another connection), and the answers to the change before must
    // not count for it meanwhile.
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        connect(clipboard, &QClipboard::changed, this, [this, clipboard](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard && clipboard->ownsClipboard()) {
                ownerChanged(true, 0);
            }
        });
    }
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

ClipboardReadiness::WaitId X11ClipboardReadiness::whenReadable(std::uint32_t window, const QString &application,
                                                               std::function<void(bool)> then)
{
    Impl &d = *m_impl;
    const WaitId id = ++d.lastId;
    if (!d.owned && d.ownerChangeEvent != 0 && d.ownsClipboard()) {
        d.took(); // taken, and the news of it not read yet: the bounds run from now
    }
    if (!d.owned) {
        then(true); // nothing of this application's to read
        return id;
    }
    const std::uint32_t client = d.clientOf(window);
    if (client != 0 && !application.isEmpty()) {
        // The X server gives a closed client's ids to a later one: another application there is a new client.
        if (const auto known = d.applicationOfClient.find(client);
            known != d.applicationOfClient.end() && known->second != application) {
            d.clientAsks.erase(client);
        }
        d.applicationOfClient[client] = application;
    }
    const Impl::Asks expected = d.expectedOf(client, application);
    QElapsedTimer waited;
    waited.start();
    const QDeadlineTimer deadline = expected == Impl::Asks::yes  ? QDeadlineTimer(d.askerBound, Qt::PreciseTimer)
                                    : expected == Impl::Asks::no ? QDeadlineTimer(0)
                                                                 : d.boundEnds;
    d.waiting.push_back({id, client, application, expected, deadline, waited, std::move(then)});
    settle();
    return id;
}

bool X11ClipboardReadiness::endWait(WaitId id)
{
    Impl &d = *m_impl;
    const auto waiter = std::ranges::find(d.waiting, id, &Impl::Waiter::id);
    if (waiter == d.waiting.end()) {
        return false;
    }
    const bool readable = d.wasAnswered(waiter->client) || waiter->expected != Impl::Asks::yes;
    if (readable) {
        d.pastedClients.push_back(waiter->client);
    }
    qCDebug(logCategory(), "📋 The wait for the front window ended after %lld ms: %s", waiter->waited.elapsed(),
            readable ? "it can read the clipboard" : "it has not been answered yet");
    d.waiting.erase(waiter);
    settle();
    return readable;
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
            const bool ours = notify->owner != XCB_NONE && m_impl->clientOf(notify->owner) == m_impl->ownClient;
            ownerChanged(ours, notify->selection_timestamp);
            return true; // selected for this watch alone: Qt reads its own, on its clipboard window
        }
    } else if (type == XCB_SELECTION_REQUEST) {
        auto *request = reinterpret_cast<xcb_selection_request_event_t *>(event);
        Impl &d = *m_impl;
        if (!d.owned || request->selection != d.clipboard) {
            return false;
        }
        const std::uint32_t client = d.clientOf(request->requestor);
        const bool pasted = std::ranges::find(d.pastedClients, client) != d.pastedClients.end();
        if (request->target != d.targets) {
            if (pasted) {
                d.reads.push_back({client, request->time});
            }
            return false;
        }
        // A client that asks soon after the change, before a paste key went to it, asks at every change; a request
        // after the key may be the paste reading the clipboard (told at the next change), one much later a person
        // pasting by hand.
        if (!d.teachingEnds.hasExpired()) {
            if (pasted) {
                d.lateAsks.push_back({client, request->time});
            } else {
                d.learn(client, Impl::Asks::yes);
            }
        }
        // Qt turns down a request stamped before it took the selection: that window has not been told the formats.
        const bool tooOld = request->time != XCB_CURRENT_TIME && request->time < d.ownedSince;
        if (!tooOld && !d.takeUnreported) {
            // Qt answers the request after this filter, within the same turn of the event loop.
            QMetaObject::invokeMethod(
                this, [this, client, ownership = d.ownership] { answered(client, ownership); }, Qt::QueuedConnection);
        }
    }
    return false;
}

void X11ClipboardReadiness::ownerChanged(bool ours, std::uint32_t since)
{
    Impl &d = *m_impl;
    // A client taken for one that does not ask, which answered the last change only after its key (it was busy, and
    // dropped the paste), is known to ask from now on.
    for (const Impl::Stamped &ask : d.lateAsks) {
        if (std::ranges::find(d.reads, ask) == d.reads.end()) {
            d.learn(ask.client, Impl::Asks::yes);
        }
    }
    d.lateAsks.clear();
    d.reads.clear();
    ++d.ownership;
    d.answeredClients.clear();
    d.pastedClients.clear();
    d.owned = ours;
    d.ownedSince = ours ? since : 0;
    d.takeUnreported = ours && since == 0;
    if (d.owned) {
        d.took();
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
    // A window that was answered goes on, and so does one nothing is known of once its bound has passed (it does not
    // ask, it seems); one known to ask that was not answered in time does not (it would drop the key), and is known
    // no longer: busy, or it asked for another reason. The others wait for the earliest bound.
    Impl &d = *m_impl;
    std::vector<std::pair<std::function<void(bool)>, bool>> ready;
    QDeadlineTimer next = QDeadlineTimer::Forever;
    std::erase_if(d.waiting, [&](Impl::Waiter &waiter) {
        const bool answered = d.wasAnswered(waiter.client);
        if (!answered && !waiter.deadline.hasExpired()) {
            next = std::min(next, waiter.deadline);
            return false;
        }
        const bool readable = answered || waiter.expected != Impl::Asks::yes;
        if (answered) {
            d.learn(waiter.client, Impl::Asks::yes);
        } else if (waiter.expected == Impl::Asks::unknown) {
            d.learn(waiter.client, Impl::Asks::no);
        } else if (waiter.expected == Impl::Asks::yes) {
            d.forget(waiter.client);
        }
        if (readable) {
            d.pastedClients.push_back(waiter.client);
        }
        qCDebug(logCategory(), "📋 The clipboard is %s for the front window after %lld ms: %s",
                readable ? "readable" : "not readable", waiter.waited.elapsed(),
                answered                                 ? "it asked and was answered"
                : waiter.expected == Impl::Asks::no      ? "it does not ask"
                : waiter.expected == Impl::Asks::unknown ? "it did not ask in time"
                                                         : "it asks, and did not in time");
        ready.emplace_back(std::move(waiter.then), readable);
        return true;
    });
    if (d.waiting.empty()) {
        d.timer.stop();
    } else {
        d.timer.start(std::chrono::milliseconds(std::max<qint64>(next.remainingTime(), 0)));
    }
    for (auto &[then, readable] : ready) {
        then(readable);
    }
}

} // namespace mivolk
