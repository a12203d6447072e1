#include "platform/linux/libsecret_secret_store.h"

#include "base/app_constants.h"
#include "base/app_logger.h"
#include "platform/linux/secret_service_watch.h"

#include <libsecret/secret.h>

#include <memory>
#include <optional>

namespace mivolk {

namespace {

const SecretSchema *schema()
{
    static const SecretSchema value = {"com.ostrane.mivolk.Secret",
                                       SECRET_SCHEMA_NONE,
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
            return SecretStoreError::refused;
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

// What keeps the call from the Secret Service, if anything: the application is quitting, or there is no session bus
// to reach one on (libsecret would report that like any failure of its own).
std::optional<SecretStoreError> cannotCall(const char *operation, const QString &account, const CallCancellation &call)
{
    GError *error = nullptr;
    if (!g_cancellable_set_error_if_cancelled(call.get(), &error)) {
        if (GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, call.get(), &error)) {
            g_object_unref(bus);
            return std::nullopt;
        }
    }
    const SecretStoreError kind = takeError(error, operation, account, call);
    return kind == SecretStoreError::ended ? kind : SecretStoreError::unavailable;
}

// Whether the collection that new secrets go to is locked, asked without a prompt. Its items are hidden from a search
// then, so finding none of ours there says nothing.
bool defaultCollectionLocked(const CallCancellation &call, GError **error)
{
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_NONE, call.get(), error);
    if (service == nullptr) {
        return false;
    }
    SecretCollection *collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, call.get(), error);
    g_object_unref(service);
    if (collection == nullptr) {
        return false; // none: nothing of ours can be in it
    }
    const bool locked = secret_collection_get_locked(collection);
    g_object_unref(collection);
    return locked;
}

SecretStoreError refusedAsLocked(const char *operation, const QString &account)
{
    qCCritical(logger(), "❌ Secret service %s refused for %s: the keyring is locked", operation,
               qUtf8Printable(account));
    return SecretStoreError::refused;
}

// The items of Mivolk's that the account names, in the shape of a lookup: the first found (all with everyItem),
// unlocked first. Unlocking may prompt; an item the person leaves locked comes back without its secret.
GList *findItems(const QByteArray &app, const QByteArray &name, SecretSearchFlags flags, const CallCancellation &call,
                 GError **error)
{
    GHashTable *attributes =
        secret_attributes_build(schema(), "application", app.constData(), "account", name.constData(), nullptr);
    GList *items = secret_service_search_sync(nullptr, schema(), attributes, flags, call.get(), error);
    g_hash_table_unref(attributes);
    return items;
}

} // namespace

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

std::expected<void, SecretStoreError> LibsecretSecretStore::storeSecret(const QString &account, const QString &secret)
{
    const QByteArray app = AppConstants::bundleIdentifier().toUtf8();
    const QByteArray name = account.toUtf8();
    const QByteArray label = QStringLiteral("Mivolk (%1)").arg(account).toUtf8();
    const CallCancellation cancellation(m_stop);
    if (const auto refused = cannotCall("store", account, cancellation)) {
        return std::unexpected(*refused);
    }
    GError *error = nullptr;
    QByteArray value = secret.toUtf8();
    const gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                                       value.constData(), cancellation.get(), &error, "application",
                                                       app.constData(), "account", name.constData(), nullptr);
    value.fill('\0');
    if (!stored || error) {
        return std::unexpected(takeError(error, "store", account, cancellation));
    }
    return {};
}

std::expected<std::optional<QString>, SecretStoreError> LibsecretSecretStore::readSecret(const QString &account)
{
    const QByteArray app = AppConstants::bundleIdentifier().toUtf8();
    const QByteArray name = account.toUtf8();
    const CallCancellation cancellation(m_stop);
    if (const auto refused = cannotCall("read", account, cancellation)) {
        return std::unexpected(*refused);
    }
    GError *error = nullptr;
    GList *items =
        findItems(app, name, static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
                  cancellation, &error);
    std::optional<QString> secret;
    for (GList *item = items; item != nullptr && !secret; item = item->next) {
        if (SecretValue *value = secret_item_get_secret(SECRET_ITEM(item->data))) {
            gsize length = 0;
            const gchar *bytes = secret_value_get(value, &length);
            secret = QString::fromUtf8(bytes, qsizetype(length));
            secret_value_unref(value); // also wipes the memory
        }
    }
    g_list_free_full(items, g_object_unref);
    // No secret from a locked collection is no answer: the item may be in it.
    if (!error && !secret && defaultCollectionLocked(cancellation, &error)) {
        return std::unexpected(refusedAsLocked("read", account));
    }
    if (error) {
        return std::unexpected(takeError(error, "read", account, cancellation));
    }
    return secret;
}

std::expected<void, SecretStoreError> LibsecretSecretStore::deleteSecret(const QString &account)
{
    const QByteArray app = AppConstants::bundleIdentifier().toUtf8();
    const QByteArray name = account.toUtf8();
    const CallCancellation cancellation(m_stop);
    if (const auto refused = cannotCall("delete", account, cancellation)) {
        return std::unexpected(*refused);
    }
    GError *error = nullptr;
    GList *items = findItems(app, name, static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK),
                             cancellation, &error);
    for (GList *item = items; item != nullptr && !error; item = item->next) {
        secret_item_delete_sync(SECRET_ITEM(item->data), cancellation.get(), &error);
    }
    g_list_free_full(items, g_object_unref);
    // No item is no failure, but for a locked collection, which hides the items it holds.
    if (!error && defaultCollectionLocked(cancellation, &error)) {
        return std::unexpected(refusedAsLocked("delete", account));
    }
    if (error) {
        return std::unexpected(takeError(error, "delete", account, cancellation));
    }
    return {};
}

} // namespace mivolk
