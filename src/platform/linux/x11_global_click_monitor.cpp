#include "platform/linux/x11_global_click_monitor.h"

#include "base/app_logger.h"
#include "platform/linux/x11_connection.h"

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace mivolk {

namespace {

constexpr std::uint32_t kLeftButton = 1;
constexpr std::uint32_t kRightButton = 3;
// How far below a child of the root a client is looked for: a window manager's frame holds its client one level
// down (openbox), or two (kwin's wrapper between them).
constexpr int kClientDepth = 3;
// The windows looked at on one level at the most: a frame has a few, for its decoration.
constexpr std::size_t kWindowsPerLevel = 64;

// The client window in top, a child of the root: top itself or the first window below it, level by level, that
// carries WM_STATE, which window managers set on the clients they handle; none where there is no such window.
std::optional<xcb_window_t> clientWindowIn(xcb_connection_t *connection, xcb_window_t top)
{
    const xcb_atom_t wmState = internAtom(connection, "WM_STATE");
    std::vector<xcb_window_t> level{top};
    for (int depth = 0; depth < kClientDepth && !level.empty(); ++depth) {
        // A level's questions go out together: a round trip a level, not a window.
        std::vector<xcb_get_property_cookie_t> states;
        std::vector<xcb_query_tree_cookie_t> trees;
        for (const xcb_window_t window : level) {
            states.push_back(xcb_get_property(connection, 0, window, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
            trees.push_back(xcb_query_tree(connection, window));
        }
        std::optional<xcb_window_t> client;
        std::vector<xcb_window_t> below;
        for (std::size_t i = 0; i < level.size(); ++i) {
            xcb_get_property_reply_t *state = xcb_get_property_reply(connection, states[i], nullptr);
            if (!client && state != nullptr && state->type != XCB_NONE) {
                client = level[i];
            }
            std::free(state);
            xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, trees[i], nullptr);
            if (tree != nullptr) {
                const xcb_window_t *children = xcb_query_tree_children(tree);
                below.insert(below.end(), children, children + xcb_query_tree_children_length(tree));
            }
            std::free(tree);
        }
        if (client) {
            return client;
        }
        below.resize(std::min(below.size(), kWindowsPerLevel));
        level = std::move(below);
    }
    return std::nullopt;
}

// Whether the client takes the keyboard: one that says in WM_HINTS that it takes no input does so only when it asks
// to be told to take it itself (WM_TAKE_FOCUS).
bool takesKeyboard(xcb_connection_t *connection, xcb_window_t client)
{
    constexpr std::uint32_t kInputHint = 1;
    const std::vector<std::uint32_t> hints =
        readWindowProperty32List(connection, client, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS);
    if (hints.size() < 2 || (hints[0] & kInputHint) == 0 || hints[1] != 0) {
        return true;
    }
    const std::vector<std::uint32_t> protocols =
        readWindowProperty32List(connection, client, internAtom(connection, "WM_PROTOCOLS"), XCB_ATOM_ATOM);
    return std::ranges::find(protocols, internAtom(connection, "WM_TAKE_FOCUS")) != protocols.end();
}

// What a click where the pointer is now lands on, outside this application's windows.
ClickTarget targetUnderPointer(xcb_connection_t *connection, xcb_window_t root)
{
    xcb_query_pointer_reply_t *pointer =
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr);
    const xcb_window_t top = pointer != nullptr ? pointer->child : xcb_window_t(XCB_WINDOW_NONE);
    std::free(pointer);
    if (top == XCB_WINDOW_NONE) {
        return ClickTarget::nothingActivated; // the bare background
    }
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, top), nullptr);
    const bool handled = attributes != nullptr && attributes->override_redirect == 0;
    std::free(attributes);
    if (!handled) {
        return ClickTarget::nothingActivated; // a menu or pop-up no window manager handles, or a window gone
    }
    const std::optional<xcb_window_t> client = clientWindowIn(connection, top);
    if (!client) {
        return ClickTarget::nothingActivated; // a window of the window manager's own
    }
    // Docks, panels and the desktop's own window are not made active by a click on them (or, where they are, may be
    // left at once); nor are notifications and the like.
    const QByteArray type = windowTypeOf(connection, *client);
    const bool activatable = type == "_NET_WM_WINDOW_TYPE_NORMAL" || type == "_NET_WM_WINDOW_TYPE_DIALOG" ||
                             type == "_NET_WM_WINDOW_TYPE_UTILITY";
    return activatable && takesKeyboard(connection, *client) ? ClickTarget::activatedWindow
                                                             : ClickTarget::nothingActivated;
}

} // namespace

struct X11GlobalClickMonitor::Impl {
    std::unique_ptr<X11EventConnection> events;
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    std::uint8_t inputOpcode = 0;
    std::function<void(ClickTarget)> onMouseDown;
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
        // The raw event does not say which window took the click: the one under the pointer did.
        const ClickTarget target = QGuiApplication::topLevelAt(QCursor::pos()) != nullptr
                                       ? ClickTarget::ownWindow
                                       : targetUnderPointer(connection, root);
        const std::function<void(ClickTarget)> callback = onMouseDown; // the callback may stop the monitor
        callback(target);
    }
};

X11GlobalClickMonitor::X11GlobalClickMonitor() : m_impl(std::make_unique<Impl>()) {}

X11GlobalClickMonitor::~X11GlobalClickMonitor() = default;

bool X11GlobalClickMonitor::start(std::function<void(ClickTarget)> onMouseDown)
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
