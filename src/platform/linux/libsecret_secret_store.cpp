#include "platform/linux/libsecret_secret_store.h"

#include "base/app_constants.h"
#include "base/app_logger.h"
#include "platform/linux/secret_service_watch.h"

#include <libsecret/secret.h>

#include <QtCore/QCryptographicHash>
#include <QtCore/QStringDecoder>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mivolk {

namespace {

// Items are found by application and account alone. libsecret would add the schema's name (xdg:schema) to what a
// search matches, and gnome-keyring cannot match that name in a keyring it loaded locked from its file (a login that
// did not unlock it): Mivolk's items would read as none there, and the start would never ask to unlock them. Stores
// still write the name, so that the items stay those every version of Mivolk finds.
const SecretSchema *schema()
{
    static const SecretSchema value = {"com.ostrane.mivolk.Secret",
                                       SECRET_SCHEMA_DONT_MATCH_NAME,
                                       {
                                           {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       },
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
    return &value;
}

const QLoggingCategory &logger()
{
    return AppLogger::logger(QStringLiteral("SecretStore"));
}

// One call's cancellation, requested by the store's stop from whichever thread requests it.
class CallCancellation {
public:
    explicit CallCancellation(const std::stop_token &stop)
        : m_cancellable(g_cancellable_new(), g_object_unref), m_onStop(stop, Cancel{m_cancellable.get()})
    {
    }
    GCancellable *get() const { return m_cancellable.get(); }

private:
    struct Cancel {
        GCancellable *cancellable;
        void operator()() const { g_cancellable_cancel(cancellable); }
    };
    std::unique_ptr<GCancellable, void (*)(gpointer)> m_cancellable;
    std::stop_callback<Cancel> m_onStop; // declared after the cancellable: it goes first
};

// How a failure reads: no Secret Service to reach at all, one that has not answered (the bus still starting it, a
// stuck one, a reply past its time), one that would not keep the secret (a locked collection, none to keep it in),
// or another error.
SecretStoreError kindOf(const GError *error)
{
    if (error == nullptr) {
        return SecretStoreError::failed;
    }
    if (error->domain == SECRET_ERROR) {
        // A collection still locked after its unlock was dismissed (or could not be asked), or one that is gone.
        return error->code == SECRET_ERROR_IS_LOCKED || error->code == SECRET_ERROR_NO_SUCH_OBJECT
                   ? SecretStoreError::refused
                   : SecretStoreError::failed;
    }
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_FORK_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
        case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
        case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
        case G_DBUS_ERROR_SPAWN_FILE_INVALID:
        case G_DBUS_ERROR_SPAWN_NO_MEMORY:
            return SecretStoreError::unavailable;
        case G_DBUS_ERROR_NO_REPLY:
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT:
            return SecretStoreError::notAnswered;
        // No collection to keep it in: with no default one, libsecret's store falls back on a path that is not
        // there, and gnome-keyring answers that no such object exists.
        case G_DBUS_ERROR_UNKNOWN_METHOD:
        case G_DBUS_ERROR_UNKNOWN_OBJECT:
        case G_DBUS_ERROR_UNKNOWN_INTERFACE:
            return SecretStoreError::noKeyring;
        default:
            return SecretStoreError::failed;
        }
    }
    if (error->domain == G_IO_ERROR) {
        if (error->code == G_IO_ERROR_TIMED_OUT) {
            return SecretStoreError::notAnswered;
        }
        if (error->code == G_IO_ERROR_CLOSED) {
            return SecretStoreError::unavailable; // the session bus went away
        }
    }
    return SecretStoreError::failed;
}

// Logs the service's own message (never a secret), or that the stop ended the call, and sorts the failure.
SecretStoreError takeError(GError *error, const char *operation, const QString &account, const CallCancellation &call)
{
    SecretStoreError kind = kindOf(error);
    if (g_cancellable_is_cancelled(call.get())) {
        kind = SecretStoreError::ended;
        qCInfo(logger(), "Secret service %s for %s ended unanswered: the application is quitting", operation,
               qUtf8Printable(account));
    } else if (kind == SecretStoreError::notAnswered) {
        // Asked again by the caller until it answers: one line each time is enough, and only in the detailed log.
        qCInfo(logger(), "Secret service %s for %s got no answer yet: %s", operation, qUtf8Printable(account),
               error ? error->message : "unknown error");
    } else {
        qCCritical(logger(), "❌ Secret service %s failed for %s: %s", operation, qUtf8Printable(account),
                   error ? error->message : "unknown error");
    }
    g_clear_error(&error);
    return kind;
}

// The Secret Service's name, and the bus that says who owns it.
constexpr const char *kServiceName = "org.freedesktop.secrets";

// What the calling thread's call does with a prompt that libsecret meets inside one of its own calls (a service
// that asks to confirm each change: KeePassXC answers every CreateItem and Item.Delete so, its database open).
struct ChangePrompts {
    // Shows the prompt at the path and waits for it; answers its result, or none with error set. Empty: the call may
    // not ask, and the prompt is dismissed unshown.
    std::function<GVariant *(const std::string &prompt, GError **error)> run;
    bool notAsked = false; // one was dismissed unshown
    bool declined = false; // one was shown and the person cancelled it
};

thread_local ChangePrompts *t_changePrompts = nullptr;

// The service's connection, on which libsecret's own calls show no prompt the call does not allow. libsecret asks to
// unlock, or to make a keyring, wherever a call meets a locked or missing collection (a store does both): such a
// prompt is dismissed before it shows, and the call fails as a locked keyring, without taking the keyboard from
// whatever has it. The prompts the store does ask are its own (showPrompt), and those of a change the service asks
// to confirm, where the call allows them.
struct GuardedServiceClass {
    static SecretServiceClass *parent;

    static void classInit(gpointer klass, gpointer)
    {
        parent = static_cast<SecretServiceClass *>(g_type_class_peek_parent(klass));
        auto *service = static_cast<SecretServiceClass *>(klass);
        service->prompt_sync = promptSync;
        service->prompt_async = promptAsync;
        service->prompt_finish = promptFinish;
    }

    static void dismiss(SecretPrompt *prompt)
    {
        // Never shown (its Prompt was not called), so the keyring takes the Dismiss; unanswered.
        g_dbus_proxy_call(G_DBUS_PROXY(prompt), "Dismiss", nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr,
                          nullptr, nullptr);
        if (t_changePrompts != nullptr) {
            t_changePrompts->notAsked = true;
        }
    }

    static void setNotAsked(GError **error)
    {
        g_set_error_literal(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED,
                            "The keyring is locked, and unlocking it would show a prompt this call does not ask");
    }

    // The prompt's result, run where the call allows it, or dismissed unshown; none with error set.
    static GVariant *perform(SecretPrompt *prompt, GError **error)
    {
        if (t_changePrompts != nullptr && t_changePrompts->run) {
            return t_changePrompts->run(g_dbus_proxy_get_object_path(G_DBUS_PROXY(prompt)), error);
        }
        dismiss(prompt);
        setNotAsked(error);
        return nullptr;
    }

    static GVariant *promptSync(SecretService *, SecretPrompt *prompt, GCancellable *, const GVariantType *,
                                GError **error)
    {
        return perform(prompt, error);
    }

    static void promptAsync(SecretService *self, SecretPrompt *prompt, const GVariantType *, GCancellable *cancellable,
                            GAsyncReadyCallback callback, gpointer data)
    {
        // Waited for here, on a context of its own: the call that started it waits for it all the same.
        GError *error = nullptr;
        GVariant *result = perform(prompt, &error);
        GTask *task = g_task_new(self, cancellable, callback, data);
        g_task_set_source_tag(task, reinterpret_cast<gpointer>(promptAsync));
        if (result != nullptr) {
            g_task_return_pointer(task, result, reinterpret_cast<GDestroyNotify>(g_variant_unref));
        } else {
            g_task_return_error(task, error);
        }
        g_object_unref(task);
    }

    static GVariant *promptFinish(SecretService *self, GAsyncResult *result, GError **error)
    {
        if (g_async_result_is_tagged(result, reinterpret_cast<gpointer>(promptAsync))) {
            return static_cast<GVariant *>(g_task_propagate_pointer(G_TASK(result), error));
        }
        return parent->prompt_finish(self, result, error);
    }

    static GType type()
    {
        static const GType value =
            g_type_register_static_simple(SECRET_TYPE_SERVICE, "MivolkGuardedSecretService", sizeof(SecretServiceClass),
                                          classInit, sizeof(SecretService), nullptr, GTypeFlags(0));
        return value;
    }
};

SecretServiceClass *GuardedServiceClass::parent = nullptr;

// The attributes that find the account's item; all of Mivolk's items for an empty account.
GHashTable *attributesOf(const QString &account)
{
    const QByteArray app = AppConstants::bundleIdentifier().toUtf8();
    const QByteArray name = account.toUtf8();
    return account.isEmpty() ? secret_attributes_build(schema(), "application", app.constData(), nullptr)
                             : secret_attributes_build(schema(), "application", app.constData(), "account",
                                                       name.constData(), nullptr);
}

// Mivolk's items of the account (all of them for an empty account), found without unlocking any: the first found
// (all with SECRET_SEARCH_ALL), unlocked first, a locked one without its secret. A search of a locked KeePassXC
// database shows its unlock dialog while the search waits: none is made there but the start's first.
GList *findItems(SecretService *service, const QString &account, SecretSearchFlags flags, GCancellable *cancellable,
                 GError **error)
{
    GHashTable *attributes = attributesOf(account);
    GList *items = secret_service_search_sync(service, schema(), attributes, flags, cancellable, error);
    g_hash_table_unref(attributes);
    return items;
}

bool anyLocked(GList *items)
{
    for (GList *item = items; item != nullptr; item = item->next) {
        if (secret_item_get_locked(SECRET_ITEM(item->data))) {
            return true;
        }
    }
    return false;
}

// The text of a secret as it came: none when it is no text, as a secret decrypted with another key than it was sent
// with may come (the padding's check lets some through).
std::optional<QString> textOf(SecretValue *value)
{
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes, qsizetype(length)));
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

// What the items found (their secrets loaded) give: the first secret of one. An item open to read that came
// without a secret that reads (none, or no text) was sent over a session whose keys are not the service's: kwalletd5
// derives another key than libsecret now and then, and libsecret hands back such an item without its secret and
// without an error. An empty secret is an item a store left damaged (Mivolk never stores one: clearing removes the
// item): it holds no value.
struct ItemSecrets {
    std::optional<QString> secret;
    bool unread = false;
    // A digest of the first secret that came as bytes that are not text, or empty: the same bytes again over
    // another session, with other keys, are what the item keeps, not a session's fault.
    QByteArray notText;
};

ItemSecrets secretsOf(GList *items)
{
    ItemSecrets found;
    for (GList *item = items; item != nullptr; item = item->next) {
        if (secret_item_get_locked(SECRET_ITEM(item->data))) {
            continue;
        }
        SecretValue *value = secret_item_get_secret(SECRET_ITEM(item->data));
        if (value == nullptr) {
            found.unread = true;
            continue;
        }
        std::optional<QString> text = textOf(value);
        if (!text && found.notText.isEmpty()) {
            gsize length = 0;
            const gchar *bytes = secret_value_get(value, &length);
            found.notText =
                QCryptographicHash::hash(QByteArrayView(bytes, qsizetype(length)), QCryptographicHash::Sha256);
        }
        secret_value_unref(value); // also wipes the memory
        if (!text) {
            found.unread = true;
        } else if (!text->isEmpty()) {
            found.secret = std::move(text);
            return found;
        }
    }
    return found;
}

// Whether the item just stored reads back the secret it was given. A session whose keys are not the service's stores
// nothing that reads: kwalletd5 keeps an empty secret (answering "Can't find session") or noise, which may not even
// decrypt here (an error then). An item held locked for this process is not read (that would ask the person): it is
// taken as kept, as before reads back were asked.
bool readsBack(SecretItem *item, const QString &secret, GCancellable *cancellable, GError **error)
{
    if (secret_item_get_locked(item)) {
        return true;
    }
    if (!secret_item_load_secret_sync(item, cancellable, error)) {
        return false;
    }
    SecretValue *value = secret_item_get_secret(item);
    if (value == nullptr) {
        return false;
    }
    const bool same = textOf(value) == secret;
    secret_value_unref(value); // also wipes the memory
    return same;
}

// The paths of the items (only the locked ones: lockedOnly).
std::vector<std::string> itemPaths(GList *items, bool lockedOnly = false)
{
    std::vector<std::string> paths;
    for (GList *item = items; item != nullptr; item = item->next) {
        if (!lockedOnly || secret_item_get_locked(SECRET_ITEM(item->data))) {
            paths.emplace_back(g_dbus_proxy_get_object_path(G_DBUS_PROXY(item->data)));
        }
    }
    return paths;
}

using ItemList = std::unique_ptr<GList, void (*)(GList *)>;

ItemList itemList(GList *items)
{
    return {items, [](GList *list) { g_list_free_full(list, g_object_unref); }};
}

} // namespace

// One call: what it is for, its cancellation, and the connection it speaks on.
struct LibsecretSecretStore::Call {
    Call(const char *callOperation, const QString &callAccount, const std::stop_token &stop)
        : operation(callOperation), account(callAccount), cancellation(stop)
    {
    }
    ~Call() { g_clear_error(&error); }
    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;
    // Logs the failure of the step under way and sorts it.
    SecretStoreError takeFailure()
    {
        return takeError(std::exchange(error, nullptr), operation, account, cancellation);
    }
    GCancellable *cancellable() const { return cancellation.get(); }
    SecretService *service() const { return connection.get(); }
    // Opens the connection's session where none is open yet; false, with the step's error set, when that failed.
    // Refused (kwalletd5 refuses a public key that libsecret sends one byte short), it is the session's failure.
    bool openSession()
    {
        if (secret_service_ensure_session_sync(service(), cancellable(), &error)) {
            return true;
        }
        sessionFailed = kindOf(error) == SecretStoreError::failed;
        return false;
    }
    bool lastSession() const { return session >= kSessionsTried; }
    // The step failed for its session: what went over it does not read at the other end.
    void failSession(const char *why)
    {
        sessionFailed = true;
        g_set_error_literal(&error, SECRET_ERROR, SECRET_ERROR_PROTOCOL, why);
    }
    // Whether the step's failure lies with its session, so that a new session, with new keys, may do: the service
    // would not open it, what it sent did not read here (libsecret's protocol error: "Received invalid secret"), or it
    // could not read what was sent (kwalletd5 answers "Can't find session <path>" then; the Secret Service's own
    // error for it is NoSession).
    bool failedForSession() const
    {
        if (sessionFailed || g_error_matches(error, SECRET_ERROR, SECRET_ERROR_PROTOCOL)) {
            return true;
        }
        if (kindOf(error) != SecretStoreError::failed) {
            return false;
        }
        gchar *remote = g_dbus_error_get_remote_error(error);
        const bool noSession = g_strcmp0(remote, "org.freedesktop.Secret.Error.NoSession") == 0;
        g_free(remote);
        return noSession ||
               std::string_view(error->message).find("/org/freedesktop/secrets/session/") != std::string_view::npos;
    }

    const char *operation;
    const QString &account;
    CallCancellation cancellation;
    ServiceRef connection;
    std::string owner;       // the owner connection was made for
    GError *error = nullptr; // the failure of the step under way, not yet told
    int session = 1;         // of the sessions the call may try
    bool sessionFailed = false;
    ChangePrompts changePrompts;
};

namespace {

// The unique name that owns the Secret Service's name now ("" when none does: a bus may still start one), asked of
// the bus itself; none when there is no bus to ask (error set).
std::optional<std::string> serviceOwner(GCancellable *cancellable, GError **error)
{
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, error);
    if (bus == nullptr) {
        return std::nullopt;
    }
    GError *asked = nullptr;
    GVariant *reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
        g_variant_new("(s)", kServiceName), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable, &asked);
    g_object_unref(bus);
    if (reply == nullptr) {
        if (g_error_matches(asked, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
            g_error_free(asked);
            return std::string();
        }
        g_propagate_error(error, asked);
        return std::nullopt;
    }
    const gchar *owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    std::string value(owner);
    g_variant_unref(reply);
    return value;
}

// The collection new secrets go to (the service's default alias), as far as it can be seen without a prompt.
struct DefaultKeyring {
    enum class State { unlocked, locked, missing };
    State state = State::missing;
    std::string path;
    std::shared_ptr<SecretCollection> collection; // none when missing
};

// A locked collection may hide its items from a search, so finding none of ours there says nothing; none at all is
// a keyring still to be made (nothing of ours can be in it).
DefaultKeyring defaultKeyring(SecretService *service, GCancellable *cancellable, GError **error)
{
    SecretCollection *collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                    SECRET_COLLECTION_NONE, cancellable, error);
    if (collection == nullptr) {
        return {};
    }
    return {secret_collection_get_locked(collection) ? DefaultKeyring::State::locked : DefaultKeyring::State::unlocked,
            g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection)),
            std::shared_ptr<SecretCollection>(collection, g_object_unref)};
}

// Whether every object at paths (collections, items) reads unlocked, asked of the service without a prompt; false
// when one does not answer.
bool allUnlocked(GDBusConnection *bus, const char *sender, const std::vector<std::string> &paths,
                 GCancellable *cancellable)
{
    constexpr std::string_view collections = "/org/freedesktop/secrets/collection/";
    for (const std::string &path : paths) {
        // An item lies a step below its collection; anything else (a collection, an alias) is a collection.
        const bool item = path.starts_with(collections) && path.find('/', collections.size()) != std::string::npos;
        GVariant *reply = g_dbus_connection_call_sync(
            bus, sender, path.c_str(), "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", item ? "org.freedesktop.Secret.Item" : "org.freedesktop.Secret.Collection", "Locked"),
            G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, SecretServiceWatch::kLockedReadTimeoutMs,
            cancellable, nullptr);
        if (reply == nullptr || !SecretServiceWatch::readsUnlocked(reply)) {
            return false;
        }
    }
    return true;
}

// A prompt of the service's, shown and waited for on a context of the calling thread's own.
struct PromptWait {
    std::string owner; // the service's unique name: a prompt of a service that went is never answered
    bool completed = false;
    bool dismissed = false;
    bool ownerGone = false;
    bool lookAgain = false;     // what the prompt unlocks may have been unlocked elsewhere: read it again
    int callbacksKept = 0;      // subscriptions whose callback data GLib still holds
    GVariant *result = nullptr; // what the completed prompt answered (a created item's path), until taken

    ~PromptWait()
    {
        if (result != nullptr) {
            g_variant_unref(result);
        }
    }

    static void onCompleted(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *,
                            GVariant *parameters, gpointer data)
    {
        auto *wait = static_cast<PromptWait *>(data);
        gboolean dismissed = FALSE;
        GVariant *result = nullptr;
        g_variant_get(parameters, "(bv)", &dismissed, &result);
        if (wait->result != nullptr) {
            g_variant_unref(wait->result);
        }
        wait->result = result;
        wait->completed = true;
        wait->dismissed = dismissed;
    }
    static void onOwnerChanged(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *,
                               GVariant *parameters, gpointer data)
    {
        auto *wait = static_cast<PromptWait *>(data);
        const gchar *newOwner = nullptr;
        g_variant_get(parameters, "(&s&s&s)", nullptr, nullptr, &newOwner);
        wait->ownerGone = wait->owner != newOwner;
    }
    static void onCollectionChanged(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *,
                                    GVariant *, gpointer data)
    {
        static_cast<PromptWait *>(data)->lookAgain = true;
    }
    static gboolean onLookTime(gpointer data)
    {
        static_cast<PromptWait *>(data)->lookAgain = true;
        return G_SOURCE_CONTINUE;
    }
    static gboolean onStop(GCancellable *, gpointer) { return G_SOURCE_REMOVE; } // wakes the wait
    static void released(gpointer data) { --static_cast<PromptWait *>(data)->callbacksKept; }
};

} // namespace

LibsecretSecretStore::PromptAnswer LibsecretSecretStore::showPrompt(Call &call, const std::string &prompt,
                                                                    const std::vector<std::string> &unlocking,
                                                                    GVariant **result)
{
    GDBusConnection *bus = g_dbus_proxy_get_connection(G_DBUS_PROXY(call.service()));
    const char *sender = call.owner.empty() ? kServiceName : call.owner.c_str();
    GMainContext *context = g_main_context_new();
    g_main_context_push_thread_default(context);
    PromptWait wait{call.owner};
    wait.callbacksKept = 3;
    const guint completed = g_dbus_connection_signal_subscribe(
        bus, sender, "org.freedesktop.Secret.Prompt", "Completed", prompt.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        PromptWait::onCompleted, &wait, PromptWait::released);
    const guint owner = g_dbus_connection_signal_subscribe(
        bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus", kServiceName,
        G_DBUS_SIGNAL_FLAGS_NONE, PromptWait::onOwnerChanged, &wait, PromptWait::released);
    // An unlock made elsewhere while the prompt shows (another program's prompt, the login password) ends the wait:
    // gnome-keyring says so as it unlocks for a program that waits, and is read every few seconds for one that went.
    const guint changed = g_dbus_connection_signal_subscribe(
        bus, sender, "org.freedesktop.Secret.Service", "CollectionChanged", "/org/freedesktop/secrets", nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, PromptWait::onCollectionChanged, &wait, PromptWait::released);
    GSource *look = g_timeout_source_new_seconds(guint(SecretServiceWatch::kUnlockPollInterval.count()));
    g_source_set_callback(look, PromptWait::onLookTime, &wait, nullptr);
    g_source_attach(look, context);
    GSource *stop = g_cancellable_source_new(call.cancellable());
    g_source_set_callback(stop, G_SOURCE_FUNC(PromptWait::onStop), nullptr, nullptr);
    g_source_attach(stop, context);
    qCInfo(logger(), "🔑 Secret service %s for %s asks the person (%s)", call.operation, qUtf8Printable(call.account),
           prompt.c_str());
    bool unlockedElsewhere = false;
    if (GVariant *shown = g_dbus_connection_call_sync(bus, sender, prompt.c_str(), "org.freedesktop.Secret.Prompt",
                                                      "Prompt", g_variant_new("(s)", ""), nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, -1, call.cancellable(), &call.error)) {
        g_variant_unref(shown);
        while (!wait.completed && !wait.ownerGone && !unlockedElsewhere &&
               !g_cancellable_is_cancelled(call.cancellable())) {
            g_main_context_iteration(context, TRUE);
            if (std::exchange(wait.lookAgain, false) && !unlocking.empty() && !wait.completed &&
                allUnlocked(bus, sender, unlocking, call.cancellable())) {
                // The person's own answer unlocks too: its Completed, sent before the keyring answered the read,
                // is taken first.
                while (g_main_context_iteration(context, FALSE)) {
                }
                unlockedElsewhere = !wait.completed;
            }
        }
    }
    g_source_destroy(stop);
    g_source_unref(stop);
    g_source_destroy(look);
    g_source_unref(look);
    g_dbus_connection_signal_unsubscribe(bus, completed);
    g_dbus_connection_signal_unsubscribe(bus, owner);
    g_dbus_connection_signal_unsubscribe(bus, changed);
    // GLib lets go of the callbacks' data on this context: only then may the wait go.
    while (wait.callbacksKept > 0) {
        g_main_context_iteration(context, TRUE);
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);

    if (unlockedElsewhere) {
        // Never dismissed (gnome-keyring aborts when a shown prompt is): whatever the person answers it later finds
        // the keyring unlocked already, and nobody waits for that answer.
        qCInfo(logger(), "🔑 Secret service %s for %s: the keyring was unlocked elsewhere while the prompt showed",
               call.operation, qUtf8Printable(call.account));
        return PromptAnswer::answered;
    }
    if (call.error == nullptr && !wait.completed) {
        // Left showing: the quit ended the wait (a Dismiss would end the keyring), or the keyring went with it.
        if (g_cancellable_set_error_if_cancelled(call.cancellable(), &call.error) == FALSE) {
            g_set_error_literal(&call.error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER,
                                "The Secret Service went away while its prompt showed");
        }
    }
    if (call.error != nullptr) {
        return PromptAnswer::failed;
    }
    qCInfo(logger(), "🔑 Secret service %s for %s: the person %s the prompt", call.operation,
           qUtf8Printable(call.account), wait.dismissed ? "cancelled" : "answered");
    if (result != nullptr) {
        *result = std::exchange(wait.result, nullptr);
    }
    return wait.dismissed ? PromptAnswer::dismissed : PromptAnswer::answered;
}

LibsecretSecretStore::PromptAnswer LibsecretSecretStore::askToUnlock(Call &call, const std::vector<std::string> &paths)
{
    GVariantBuilder objects;
    g_variant_builder_init(&objects, G_VARIANT_TYPE("ao"));
    for (const std::string &path : paths) {
        g_variant_builder_add(&objects, "o", path.c_str());
    }
    return ask(call, "Unlock", g_variant_new("(ao)", &objects), paths);
}

LibsecretSecretStore::PromptAnswer LibsecretSecretStore::askToMakeKeyring(Call &call)
{
    // Named as libsecret names the keyring it makes for a store; the default alias makes it the one new secrets go
    // to. The keyring asks the person for its password.
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Collection.Label",
                          g_variant_new_string("Default keyring"));
    // Waited for until answered: a keyring made elsewhere meanwhile would not stop this prompt from making another.
    return ask(call, "CreateCollection", g_variant_new("(a{sv}s)", &properties, SECRET_COLLECTION_DEFAULT), {});
}

LibsecretSecretStore::PromptAnswer LibsecretSecretStore::ask(Call &call, const char *method, GVariant *parameters,
                                                             const std::vector<std::string> &unlocking)
{
    GVariant *reply = g_dbus_proxy_call_sync(G_DBUS_PROXY(call.service()), method, parameters, G_DBUS_CALL_FLAGS_NONE,
                                             -1, call.cancellable(), &call.error);
    if (reply == nullptr) {
        return PromptAnswer::failed;
    }
    // Both answer with the prompt second; "/" when the service needs none (done already).
    const gchar *prompt = nullptr;
    g_variant_get_child(reply, 1, "&o", &prompt);
    const std::string promptPath(prompt);
    g_variant_unref(reply);
    return promptPath == "/" ? PromptAnswer::answered : showPrompt(call, promptPath, unlocking);
}

SecretStoreError LibsecretSecretStore::refusal(const char *operation, const QString &account, Refusal why)
{
    if (why == Refusal::noKeyring) {
        qCCritical(logger(), "❌ Secret service %s refused for %s: there is no keyring to keep it in", operation,
                   qUtf8Printable(account));
        return SecretStoreError::noKeyring;
    }
    if (why == Refusal::asksEachChange) {
        qCWarning(logger(), "⚠️ Secret service %s for %s not made: the keyring asks to confirm each change",
                  operation, qUtf8Printable(account));
        return SecretStoreError::asksEachChange;
    }
    qCCritical(logger(), "❌ Secret service %s refused for %s: the keyring is locked", operation,
               qUtf8Printable(account));
    if (why == Refusal::keyringLocked) {
        // An unlock through another program's prompt may go unannounced: the watch looks for it.
        std::lock_guard lock(m_handlerMutex);
        if (m_watch) {
            m_watch->watchForUnlock();
        }
    }
    return SecretStoreError::refused;
}

LibsecretSecretStore::LibsecretSecretStore(std::stop_token stop) : m_stop(std::move(stop)) {}

LibsecretSecretStore::~LibsecretSecretStore()
{
    setChangeHandler({});
}

void LibsecretSecretStore::setChangeHandler(std::function<void()> handler)
{
    std::unique_ptr<SecretServiceWatch> ended;
    {
        std::lock_guard lock(m_handlerMutex);
        m_changeHandler = std::move(handler);
        if (!m_changeHandler) {
            ended = std::move(m_watch);
        } else if (!m_watch) {
            m_watch = std::make_unique<SecretServiceWatch>([this] { announceChange(); });
        }
    }
    // Ended outside the lock: its thread may be waiting for it to find no handler.
}

void LibsecretSecretStore::announceChange()
{
    std::lock_guard lock(m_handlerMutex);
    if (m_changeHandler) {
        m_changeHandler();
    }
}

LibsecretSecretStore::ServiceRef LibsecretSecretStore::serviceFor(const std::string &owner, Call &call)
{
    {
        std::lock_guard lock(m_serviceMutex);
        if (m_service && m_serviceOwner == owner) {
            call.owner = owner;
            return m_service;
        }
    }
    SecretService *made = secret_service_open_sync(GuardedServiceClass::type(), nullptr, SECRET_SERVICE_NONE,
                                                   call.cancellable(), &call.error);
    if (made == nullptr) {
        return nullptr;
    }
    // Made for the owner that answered it: the one the bus started for it, where none owned the name before.
    gchar *madeFor = g_dbus_proxy_get_name_owner(G_DBUS_PROXY(made));
    const std::string madeOwner = madeFor != nullptr ? madeFor : "";
    g_free(madeFor);
    ServiceRef service(made, g_object_unref);
    call.owner = madeOwner;
    std::lock_guard lock(m_serviceMutex);
    m_service = service;
    m_serviceOwner = madeOwner;
    return service;
}

void LibsecretSecretStore::forgetNotText(const QString &account)
{
    std::lock_guard lock(m_notTextMutex);
    m_notText.erase(account);
}

void LibsecretSecretStore::forgetService(const ServiceRef &service)
{
    std::lock_guard lock(m_serviceMutex);
    if (m_service == service) {
        m_service.reset();
        m_serviceOwner.clear();
    }
}

template <typename Value, typename Perform>
std::expected<Value, SecretStoreError> LibsecretSecretStore::speak(const char *operation, const QString &account,
                                                                   Perform perform)
{
    Call call(operation, account, m_stop);
    bool ownerAskedAgain = false;
    while (true) {
        const std::optional<std::string> owner = g_cancellable_set_error_if_cancelled(call.cancellable(), &call.error)
                                                     ? std::nullopt
                                                     : serviceOwner(call.cancellable(), &call.error);
        if (!owner) {
            // Quitting, or no session bus to reach a service on (libsecret would report that like any failure).
            const SecretStoreError kind = call.takeFailure();
            return std::unexpected(kind == SecretStoreError::ended ? kind : SecretStoreError::unavailable);
        }
        call.connection = serviceFor(*owner, call);
        if (call.connection) {
            // The prompts libsecret meets inside the call's steps go by what the call allows.
            ChangePrompts *const outer = std::exchange(t_changePrompts, &call.changePrompts);
            std::expected<Value, SecretStoreError> result = perform(call, &call.error);
            t_changePrompts = outer;
            if (call.error == nullptr) {
                return result;
            }
            const bool cancelled = g_cancellable_is_cancelled(call.cancellable());
            // A session is opened once for a connection's life: every later call over it would fail the same way.
            // A new connection opens a new one, with new keys.
            if (call.failedForSession() && !call.lastSession() && !cancelled) {
                ++call.session;
                qCInfo(logger(),
                       "🔑 Secret service %s for %s failed over its session (%s): asked again over a new "
                       "session (%d of %d)",
                       operation, qUtf8Printable(account), call.error->message, call.session, kSessionsTried);
                forgetService(call.connection);
                g_clear_error(&call.error);
                call.sessionFailed = false;
                continue;
            }
            // The owner went while the call ran, and the session the call used with it: a call on a new connection
            // may find the one that took its place.
            GError *asked = nullptr;
            const std::optional<std::string> now = serviceOwner(call.cancellable(), &asked);
            g_clear_error(&asked);
            if (!ownerAskedAgain && now && *now != call.owner && !cancelled) {
                ownerAskedAgain = true;
                g_clear_error(&call.error);
                call.sessionFailed = false;
                continue;
            }
        }
        return std::unexpected(call.takeFailure());
    }
}

std::expected<void, SecretStoreError> LibsecretSecretStore::storeSecret(const QString &account, const QString &secret)
{
    return store(account, secret, false);
}

std::expected<void, SecretStoreError> LibsecretSecretStore::storeSecretAsking(const QString &account,
                                                                              const QString &secret)
{
    return store(account, secret, true);
}

void LibsecretSecretStore::allowChangePrompts(Call &call)
{
    call.changePrompts.run = [this, &call](const std::string &prompt, GError **error) -> GVariant * {
        GVariant *result = nullptr;
        switch (showPrompt(call, prompt, {}, &result)) {
        case PromptAnswer::answered:
            // A prompt that completes with no result of its own answers an empty one.
            return result != nullptr ? result : g_variant_ref_sink(g_variant_new_string(""));
        case PromptAnswer::dismissed:
            call.changePrompts.declined = true;
            g_set_error_literal(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED, "The person cancelled the change");
            break;
        case PromptAnswer::failed:
            g_propagate_error(error, std::exchange(call.error, nullptr));
            break;
        }
        if (result != nullptr) {
            g_variant_unref(result);
        }
        return nullptr;
    };
}

std::optional<SecretStoreError> LibsecretSecretStore::changeRefusal(Call &call, GError **error)
{
    if (*error == nullptr || (!call.changePrompts.notAsked && !call.changePrompts.declined)) {
        return std::nullopt;
    }
    g_clear_error(error);
    const DefaultKeyring keyring = defaultKeyring(call.service(), call.cancellable(), error);
    if (*error != nullptr) {
        return std::nullopt;
    }
    return refusal(call.operation, call.account,
                   keyring.state == DefaultKeyring::State::locked ? Refusal::keyringLocked : Refusal::asksEachChange);
}

std::expected<void, SecretStoreError> LibsecretSecretStore::store(const QString &account, const QString &secret,
                                                                  bool mayAsk)
{
    forgetNotText(account);
    // The account's items before the store made any: one it makes over a session that fails (kwalletd5 makes the
    // item, empty, before it finds it cannot read the secret) is taken away again when no session is left to try.
    std::optional<std::vector<std::string>> before;
    return speak<void>("store", account, [&](Call &call, GError **error) -> std::expected<void, SecretStoreError> {
        if (mayAsk) {
            allowChangePrompts(call);
        }
        DefaultKeyring keyring = defaultKeyring(call.service(), call.cancellable(), error);
        if (mayAsk && *error == nullptr && keyring.state != DefaultKeyring::State::unlocked) {
            const PromptAnswer answer = keyring.state == DefaultKeyring::State::locked
                                            ? askToUnlock(call, {keyring.path})
                                            : askToMakeKeyring(call);
            if (answer == PromptAnswer::answered) {
                keyring = defaultKeyring(call.service(), call.cancellable(), error);
                if (keyring.state == DefaultKeyring::State::unlocked) {
                    announceChange(); // what else waits for the keyring may be taken now
                }
            }
        }
        if (*error != nullptr) {
            return {};
        }
        // Refused at once; should the keyring be locked after this, the store's own unlock is never shown.
        if (keyring.state != DefaultKeyring::State::unlocked) {
            return std::unexpected(
                refusal("store", account,
                        keyring.state == DefaultKeyring::State::missing ? Refusal::noKeyring : Refusal::keyringLocked));
        }
        // Opened apart, so that a session the service refuses is told from a store it refuses.
        if (call.openSession() && !before) {
            ItemList found = itemList(findItems(call.service(), account, SECRET_SEARCH_ALL, call.cancellable(), error));
            if (*error == nullptr) {
                before = itemPaths(found.get());
            }
        }
        if (*error == nullptr) {
            storeOnce(call, keyring.collection.get(), secret);
        }
        if (const std::optional<SecretStoreError> refused = changeRefusal(call, error)) {
            return std::unexpected(*refused);
        }
        if (*error != nullptr && call.failedForSession() && call.lastSession() && before) {
            removeItemsBut(call, *before, "the item it made, which holds nothing that reads");
        }
        return {};
    });
}

void LibsecretSecretStore::storeOnce(Call &call, SecretCollection *collection, const QString &secret)
{
    const QByteArray label = QStringLiteral("Mivolk (%1)").arg(call.account).toUtf8();
    QByteArray bytes = secret.toUtf8();
    SecretValue *value = secret_value_new(bytes.constData(), bytes.size(), "text/plain");
    bytes.fill('\0');
    GHashTable *attributes = attributesOf(call.account);
    SecretItem *stored = secret_item_create_sync(collection, schema(), attributes, label.constData(), value,
                                                 SECRET_ITEM_CREATE_REPLACE, call.cancellable(), &call.error);
    g_hash_table_unref(attributes);
    secret_value_unref(value); // also wipes the memory
    if (stored == nullptr) {
        return;
    }
    if (readsBack(stored, secret, call.cancellable(), &call.error)) {
        // The keyring replaces only an item of the same collection with the very same attributes: one written by
        // another program (without the schema's name), or kept in another keyring, would stay beside it and might be
        // read first.
        removeItemsBut(call, {g_dbus_proxy_get_object_path(G_DBUS_PROXY(stored))}, "an older item");
    } else if (call.error == nullptr) {
        // Stored again over a new session, it replaces what this one left (nothing that reads, or noise).
        call.failSession("The secret stored does not read back: the session's keys are not the service's");
    }
    g_object_unref(stored);
}

void LibsecretSecretStore::removeItemsBut(Call &call, const std::vector<std::string> &kept, const char *what)
{
    GError *error = nullptr;
    ItemList items = itemList(findItems(call.service(), call.account, SECRET_SEARCH_ALL, call.cancellable(), &error));
    for (GList *item = items.get(); item != nullptr && error == nullptr; item = item->next) {
        // A locked one is not read before the one kept, and removing it would ask to unlock it.
        if (std::ranges::find(kept, g_dbus_proxy_get_object_path(G_DBUS_PROXY(item->data))) == kept.end() &&
            !secret_item_get_locked(SECRET_ITEM(item->data))) {
            secret_item_delete_sync(SECRET_ITEM(item->data), call.cancellable(), &error);
        }
    }
    if (error != nullptr && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        // Taken away by the next store that is kept.
        qCWarning(logger(), "⚠️ Secret service store for %s could not remove %s: %s", qUtf8Printable(call.account),
                  what, error->message);
    }
    g_clear_error(&error);
}

std::expected<std::optional<QString>, SecretStoreError> LibsecretSecretStore::readSecret(const QString &account)
{
    return read(account, false);
}

std::expected<std::optional<QString>, SecretStoreError> LibsecretSecretStore::readSecretAtStart(const QString &account)
{
    return read(account, true);
}

bool LibsecretSecretStore::askToUnlockAllItems(Call &call, GError **error)
{
    ItemList all = itemList(findItems(call.service(), QString(), SECRET_SEARCH_ALL, call.cancellable(), error));
    const std::vector<std::string> paths = itemPaths(all.get(), /*lockedOnly=*/true);
    return *error == nullptr && !paths.empty() && askToUnlock(call, paths) == PromptAnswer::answered;
}

std::expected<std::optional<QString>, SecretStoreError> LibsecretSecretStore::read(const QString &account,
                                                                                   bool mayAskToUnlock)
{
    using Result = std::expected<std::optional<QString>, SecretStoreError>;
    // The digests of the bytes that were not text, one per session that gave any, and those known from before.
    std::vector<QByteArray> notTextSeen;
    {
        std::lock_guard lock(m_notTextMutex);
        if (const auto known = m_notText.find(account); known != m_notText.end()) {
            notTextSeen.push_back(known->second);
        }
    }
    return speak<std::optional<QString>>("read", account, [&](Call &call, GError **error) -> Result {
        DefaultKeyring keyring = defaultKeyring(call.service(), call.cancellable(), error);
        if (*error == nullptr && mayAskToUnlock && !m_unlockAsked) {
            // The one prompt of a start covers all of Mivolk's items: a service that locks them per client (KeePassXC)
            // is answered once. Its search is the start's one search of a locked keyring, which KeePassXC answers with
            // its own unlock dialog; cancelled, nothing is found, and nothing more is asked. Dismissed, the items stay
            // locked and the reads are refused.
            ItemList all = itemList(findItems(call.service(), QString(), SECRET_SEARCH_ALL, call.cancellable(), error));
            if (*error == nullptr) {
                m_unlockAsked = true;
                const std::vector<std::string> paths = itemPaths(all.get(), /*lockedOnly=*/true);
                if (!paths.empty()) {
                    m_itemsUnlockAsked = true;
                    askToUnlock(call, paths);
                }
            }
            if (*error == nullptr) {
                keyring = defaultKeyring(call.service(), call.cancellable(), error);
            }
        }
        if (*error != nullptr) {
            return std::nullopt;
        }
        // Not searched while locked: KeePassXC would show its unlock dialog for the search. No secret from a locked
        // collection is no answer: the item may be in it.
        if (keyring.state == DefaultKeyring::State::locked) {
            return std::unexpected(refusal("read", account, Refusal::keyringLocked));
        }
        // Opened apart, so that a session the service refuses is told from a search it refuses.
        if (!call.openSession()) {
            return std::nullopt;
        }
        ItemList items =
            itemList(findItems(call.service(), account, SECRET_SEARCH_LOAD_SECRETS, call.cancellable(), error));
        ItemSecrets found = secretsOf(items.get());
        bool locked = anyLocked(items.get());
        // An item locked in an open keyring is held for this process alone (KeePassXC until the person allows it, as
        // after the database was unlocked in its own window): asked once in the store's life, for all of Mivolk's.
        if (*error == nullptr && !found.secret && !found.unread && locked &&
            keyring.state == DefaultKeyring::State::unlocked && !m_itemsUnlockAsked.exchange(true) &&
            askToUnlockAllItems(call, error)) {
            items = itemList(findItems(call.service(), account, SECRET_SEARCH_LOAD_SECRETS, call.cancellable(), error));
            found = secretsOf(items.get());
            locked = anyLocked(items.get());
        }
        if (*error != nullptr || found.secret) {
            return found.secret;
        }
        // Never taken for no item: what the item holds is not known, and a store over it would lose it.
        if (found.unread) {
            if (!found.notText.isEmpty()) {
                if (std::ranges::find(notTextSeen, found.notText) != notTextSeen.end()) {
                    qCInfo(logger(),
                           "🔑 Secret service read for %s gave the same value that is not text over two sessions: "
                           "that is what its item keeps",
                           qUtf8Printable(account));
                    std::lock_guard lock(m_notTextMutex);
                    m_notText.insert_or_assign(account, found.notText);
                    return std::unexpected(SecretStoreError::notText);
                }
                notTextSeen.push_back(found.notText);
            }
            call.failSession("The item came without a secret that reads: the session's keys are not the service's");
            return std::nullopt;
        }
        if (locked) {
            return std::unexpected(refusal("read", account, Refusal::itemLocked));
        }
        return std::nullopt;
    });
}

std::expected<void, SecretStoreError> LibsecretSecretStore::deleteSecret(const QString &account)
{
    return remove(account, false);
}

std::expected<void, SecretStoreError> LibsecretSecretStore::deleteSecretAsking(const QString &account)
{
    return remove(account, true);
}

std::expected<void, SecretStoreError> LibsecretSecretStore::remove(const QString &account, bool mayAsk)
{
    forgetNotText(account);
    return speak<void>("delete", account, [&](Call &call, GError **error) -> std::expected<void, SecretStoreError> {
        if (mayAsk) {
            allowChangePrompts(call);
        }
        DefaultKeyring keyring = defaultKeyring(call.service(), call.cancellable(), error);
        if (mayAsk && *error == nullptr && keyring.state == DefaultKeyring::State::locked &&
            askToUnlock(call, {keyring.path}) == PromptAnswer::answered) {
            keyring = defaultKeyring(call.service(), call.cancellable(), error);
            if (*error == nullptr && keyring.state != DefaultKeyring::State::locked) {
                announceChange(); // what else waits for the keyring may be taken now
            }
        }
        if (*error != nullptr) {
            return {};
        }
        // A locked collection may hide the items it holds, and is not searched (KeePassXC would show its unlock
        // dialog for the search).
        if (keyring.state == DefaultKeyring::State::locked) {
            return std::unexpected(refusal("delete", account, Refusal::keyringLocked));
        }
        ItemList items = itemList(findItems(call.service(), account, SECRET_SEARCH_ALL, call.cancellable(), error));
        if (mayAsk && *error == nullptr) {
            // Items held locked (another keyring, a service that locks them per client) are asked in one prompt.
            if (const std::vector<std::string> paths = itemPaths(items.get(), /*lockedOnly=*/true);
                !paths.empty() && askToUnlock(call, paths) == PromptAnswer::answered) {
                items = itemList(findItems(call.service(), account, SECRET_SEARCH_ALL, call.cancellable(), error));
            }
        }
        bool locked = false;
        for (GList *item = items.get(); item != nullptr && *error == nullptr; item = item->next) {
            if (secret_item_get_locked(SECRET_ITEM(item->data))) {
                locked = true; // deleting it would ask to unlock it
                continue;
            }
            secret_item_delete_sync(SECRET_ITEM(item->data), call.cancellable(), error);
        }
        if (const std::optional<SecretStoreError> refused = changeRefusal(call, error)) {
            return std::unexpected(*refused);
        }
        // No item is no failure, but for one held locked.
        if (*error == nullptr && locked) {
            return std::unexpected(refusal("delete", account, Refusal::itemLocked));
        }
        return {};
    });
}

} // namespace mivolk
