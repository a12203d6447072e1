#include "platform/linux/secret_service_watch.h"

#include <gio/gio.h>

#include <array>
#include <atomic>

namespace mivolk {

namespace {

constexpr const char *kServiceName = "org.freedesktop.secrets";
constexpr const char *kServicePath = "/org/freedesktop/secrets";
constexpr const char *kServiceInterface = "org.freedesktop.Secret.Service";
// What the service announces when a collection comes or changes: gnome-keyring says CollectionChanged as it unlocks.
constexpr std::array kCollectionSignals{"CollectionCreated", "CollectionChanged"};

} // namespace

struct SecretServiceWatch::State {
    std::function<void()> onChange;
    GMainContext *context = g_main_context_new();
    GCancellable *cancellable = g_cancellable_new();
    std::atomic_bool stopping = false;
    int callbacksKept = 0; // the watch's thread only: subscriptions whose callback data GLib still holds

    explicit State(std::function<void()> changed) : onChange(std::move(changed)) {}
    ~State()
    {
        g_object_unref(cancellable);
        g_main_context_unref(context);
    }
    State(const State &) = delete;
    State &operator=(const State &) = delete;

    void run();

    static void nameAppeared(GDBusConnection *, const gchar *, const gchar *, gpointer state)
    {
        static_cast<State *>(state)->onChange();
    }
    static void collectionsChanged(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *,
                                   GVariant *, gpointer state)
    {
        static_cast<State *>(state)->onChange();
    }
    static void released(gpointer state) { --static_cast<State *>(state)->callbacksKept; }
};

void SecretServiceWatch::State::run()
{
    g_main_context_push_thread_default(context);
    GError *error = nullptr;
    // No session bus: nothing to watch, and nothing will come.
    if (GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &error)) {
        callbacksKept = 1 + int(kCollectionSignals.size());
        const guint watch = g_bus_watch_name_on_connection(bus, kServiceName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                           nameAppeared, nullptr, this, released);
        std::array<guint, kCollectionSignals.size()> subscriptions{};
        for (std::size_t i = 0; i < kCollectionSignals.size(); ++i) {
            subscriptions[i] = g_dbus_connection_signal_subscribe(
                bus, kServiceName, kServiceInterface, kCollectionSignals[i], kServicePath, nullptr,
                G_DBUS_SIGNAL_FLAGS_NONE, collectionsChanged, this, released);
        }
        while (!stopping) {
            g_main_context_iteration(context, TRUE);
        }
        for (const guint subscription : subscriptions) {
            g_dbus_connection_signal_unsubscribe(bus, subscription);
        }
        g_bus_unwatch_name(watch);
        // GLib lets go of the callbacks' data on this context: only then may the state go.
        while (callbacksKept > 0) {
            g_main_context_iteration(context, TRUE);
        }
        g_object_unref(bus);
    }
    g_clear_error(&error);
    g_main_context_pop_thread_default(context);
}

SecretServiceWatch::SecretServiceWatch(std::function<void()> onChange)
    : m_state(std::make_unique<State>(std::move(onChange))), m_thread([state = m_state.get()] { state->run(); })
{
}

SecretServiceWatch::~SecretServiceWatch()
{
    m_state->stopping = true;
    g_cancellable_cancel(m_state->cancellable);
    g_main_context_wakeup(m_state->context);
    m_thread.join();
}

} // namespace mivolk
