#include "platform/linux/secret_service_watch.h"

#include <gio/gio.h>

#include <array>
#include <atomic>

namespace mivolk {

namespace {

constexpr const char *kServiceName = "org.freedesktop.secrets";
constexpr const char *kServicePath = "/org/freedesktop/secrets";
constexpr const char *kServiceInterface = "org.freedesktop.Secret.Service";
// What the service announces when a collection comes or changes: gnome-keyring says CollectionChanged as it unlocks
// with the login password or for a program that waits on its prompt, but nothing when the program that asked has
// gone before the person answered.
constexpr std::array kCollectionSignals{"CollectionCreated", "CollectionChanged"};
// The collection new secrets go to, by its alias.
constexpr const char *kDefaultCollectionPath = "/org/freedesktop/secrets/aliases/default";

} // namespace

struct SecretServiceWatch::State {
    std::function<void()> onChange;
    GMainContext *context = g_main_context_new();
    GCancellable *cancellable = g_cancellable_new();
    std::atomic_bool stopping = false;
    std::atomic_bool unlockWanted = false; // an unlock is looked for (watchForUnlock)
    // The watch's thread only:
    int callbacksKept = 0; // subscriptions and reads whose callback data GLib still holds
    GDBusConnection *bus = nullptr;
    GSource *pollTimer = nullptr; // reads the default keyring's state while an unlock is looked for
    bool lockedReadRuns = false;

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

    void startPolling()
    {
        pollTimer = g_timeout_source_new_seconds(guint(kUnlockPollInterval.count()));
        g_source_set_callback(pollTimer, poll, this, nullptr);
        g_source_attach(pollTimer, context);
    }
    void stopPolling()
    {
        if (pollTimer != nullptr) {
            g_source_destroy(pollTimer);
            g_source_unref(pollTimer);
            pollTimer = nullptr;
        }
    }
    static gboolean poll(gpointer data)
    {
        auto *state = static_cast<State *>(data);
        if (!state->lockedReadRuns) {
            state->lockedReadRuns = true;
            ++state->callbacksKept;
            // Never starts a keyring: one that is not running has nothing unlocked.
            g_dbus_connection_call(state->bus, kServiceName, kDefaultCollectionPath, "org.freedesktop.DBus.Properties",
                                   "Get", g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"),
                                   G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kLockedReadTimeoutMs,
                                   state->cancellable, lockedRead, state);
        }
        return G_SOURCE_CONTINUE;
    }
    static void lockedRead(GObject *bus, GAsyncResult *result, gpointer data)
    {
        auto *state = static_cast<State *>(data);
        --state->callbacksKept;
        state->lockedReadRuns = false;
        // None: no keyring there (yet), or no answer in time; asked again at the next turn.
        GVariant *reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
        if (reply != nullptr && readsUnlocked(reply) && !state->stopping) {
            state->unlockWanted = false;
            state->stopPolling();
            state->onChange();
        }
    }
};

bool SecretServiceWatch::readsUnlocked(GVariant *reply)
{
    GVariant *locked = nullptr;
    g_variant_get(reply, "(v)", &locked);
    const bool unlocked = g_variant_is_of_type(locked, G_VARIANT_TYPE_BOOLEAN) && !g_variant_get_boolean(locked);
    g_variant_unref(locked);
    g_variant_unref(reply);
    return unlocked;
}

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
        this->bus = bus;
        while (!stopping) {
            if (unlockWanted && pollTimer == nullptr) {
                startPolling();
            }
            g_main_context_iteration(context, TRUE);
        }
        stopPolling();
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

void SecretServiceWatch::watchForUnlock()
{
    if (!m_state->unlockWanted.exchange(true)) {
        g_main_context_wakeup(m_state->context); // its thread starts the reads
    }
}

SecretServiceWatch::~SecretServiceWatch()
{
    m_state->stopping = true;
    g_cancellable_cancel(m_state->cancellable);
    g_main_context_wakeup(m_state->context);
    m_thread.join();
}

} // namespace mivolk
