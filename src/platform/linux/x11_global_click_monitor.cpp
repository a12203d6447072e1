#include "platform/linux/x11_global_click_monitor.h"

#include "base/app_logger.h"
#include "platform/linux/x11_connection.h"

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>

namespace mivolk {

namespace {

constexpr std::uint32_t kLeftButton = 1;
constexpr std::uint32_t kRightButton = 3;

} // namespace

struct X11GlobalClickMonitor::Impl {
    std::unique_ptr<X11EventConnection> events;
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    std::uint8_t inputOpcode = 0;
    std::function<void()> onMouseDown;
    bool opened = false; // tried to open the connection (once)
    bool running = false;

    bool open()
    {
        if (opened) {
            return connection != nullptr;
        }
        opened = true;
        if (!qtX11Connection()) {
            return false;
        }
        std::unique_ptr<X11EventConnection> c = X11EventConnection::open([this] { readEvents(); });
        if (!c) {
            qCWarning(AppLogger::appDelegate(), "⚠️ Cannot open a second X11 connection for clicks outside");
            return false;
        }
        const xcb_query_extension_reply_t *input = xcb_get_extension_data(c->connection(), &xcb_input_id);
        xcb_input_xi_query_version_reply_t *version =
            input != nullptr && input->present != 0
                ? xcb_input_xi_query_version_reply(c->connection(), xcb_input_xi_query_version(c->connection(), 2, 2),
                                                   nullptr)
                : nullptr;
        // Raw events reach every client from XInput 2.1 on, also while another client grabs the pointer.
        const bool usable = version != nullptr && (version->major_version > 2 ||
                                                   (version->major_version == 2 && version->minor_version >= 1));
        std::free(version);
        if (!usable) {
            qCWarning(AppLogger::appDelegate(),
                      "⚠️ The X server offers no XInput 2.1: clicks outside are not seen");
            return false;
        }
        inputOpcode = input->major_opcode;
        root = c->root();
        connection = c->connection();
        events = std::move(c);
        return true;
    }

    void select(std::uint32_t mask)
    {
        struct {
            xcb_input_event_mask_t head;
            std::uint32_t mask;
        } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, mask};
        xcb_input_xi_select_events(connection, root, 1, &selection.head);
        xcb_flush(connection);
    }

    // Reads what has arrived; with dispatch false it is dropped (clicks from before the monitor started).
    void readEvents(bool dispatch = true)
    {
        bool pressed = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
                auto *generic = reinterpret_cast<xcb_ge_generic_event_t *>(event);
                if (generic->extension == inputOpcode && generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
                    const auto *raw = reinterpret_cast<xcb_input_raw_button_press_event_t *>(event);
                    pressed = pressed || raw->detail == kLeftButton || raw->detail == kRightButton;
                }
            }
            std::free(event);
        }
        if (xcb_connection_has_error(connection) != 0) {
            events->stopReading();
            running = false;
            qCWarning(AppLogger::appDelegate(), "❌ The X11 connection for clicks outside was lost");
            return;
        }
        if (!dispatch || !pressed || !running || !onMouseDown) {
            return;
        }
        // The raw event does not say which window took the click: the one under the pointer did. Clicks on this
        // application's own windows (the launcher, a toast, the tray icon) are not clicks elsewhere.
        if (QGuiApplication::topLevelAt(QCursor::pos()) != nullptr) {
            return;
        }
        const std::function<void()> callback = onMouseDown; // the callback may stop the monitor
        callback();
    }
};

X11GlobalClickMonitor::X11GlobalClickMonitor() : m_impl(std::make_unique<Impl>()) {}

X11GlobalClickMonitor::~X11GlobalClickMonitor() = default;

bool X11GlobalClickMonitor::start(std::function<void()> onMouseDown)
{
    if (!m_impl->open()) {
        return false;
    }
    m_impl->onMouseDown = std::move(onMouseDown);
    if (!m_impl->running) {
        m_impl->running = true;
        m_impl->select(XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS);
    }
    // Clicks made before this start belong to what was on screen then, also when they are still on their way (a
    // busy event loop reads this connection after the key that led here): the server answers a round trip only
    // after every event it sent before, so reading up to the answer finds them all.
    std::free(xcb_get_input_focus_reply(m_impl->connection, xcb_get_input_focus(m_impl->connection), nullptr));
    m_impl->readEvents(false);
    return true;
}

void X11GlobalClickMonitor::stop()
{
    if (!m_impl->running) {
        return;
    }
    m_impl->running = false;
    m_impl->onMouseDown = nullptr;
    m_impl->select(0);
}

} // namespace mivolk
