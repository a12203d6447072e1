#include "platform/linux/libsecret_secret_store.h"

#include "base/app_constants.h"
#include "base/app_logger.h"

#include <libsecret/secret.h>

#include <chrono>
#include <memory>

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

// Logs the service's own message (never a secret), or that the stop ended the call, and sorts the failure: a bus or
// service that can't be reached, one that does not answer in time, or a locked collection, means nothing can be kept
// there.
SecretStoreError takeError(GError *error, const char *operation, const QString &account, const CallCancellation &call)
{
    if (g_cancellable_is_cancelled(call.get())) {
        qCInfo(logger(), "Secret service %s for %s ended unanswered: the application is quitting", operation,
               qUtf8Printable(account));
    } else {
        qCCritical(logger(), "❌ Secret service %s failed for %s: %s", operation, qUtf8Printable(account),
                   error ? error->message : "unknown error");
    }
    SecretStoreError kind = SecretStoreError::failed;
    if (error && (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR ||
                  (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED))) {
        kind = SecretStoreError::unavailable;
    }
    g_clear_error(&error);
    return kind;
}

std::int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Whether the Secret Service may be asked: the application is not quitting, the service did not go silent lately,
// and it answers a ping within the bound, the bus starting it where it can. libsecret's own calls wait on a service
// that never takes its name for the bus's whole start time-out, so only a service that answered is handed to them.
// A failure other than silence (no bus, no such service) is left for libsecret's call to meet and report.
bool serviceAnswers(std::atomic<std::int64_t> &quietUntilMs, GCancellable *cancellable, GError **error)
{
    if (g_cancellable_set_error_if_cancelled(cancellable, error)) {
        return false;
    }
    if (steadyMs() < quietUntilMs.load()) {
        g_set_error(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "The service did not answer a moment ago");
        return false;
    }
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, nullptr);
    if (bus != nullptr) {
        GError *pingError = nullptr;
        GVariant *reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.DBus.Peer", "Ping", nullptr,
            nullptr, G_DBUS_CALL_FLAGS_NONE, LibsecretSecretStore::kAnswerTimeoutMs, cancellable, &pingError);
        g_object_unref(bus);
        if (reply != nullptr) {
            g_variant_unref(reply);
        }
        if (g_error_matches(pingError, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
            quietUntilMs.store(steadyMs() + LibsecretSecretStore::kQuietAfterSilenceMs);
            g_prefix_error(&pingError,
                           "The service did not answer within %d s: ", LibsecretSecretStore::kAnswerTimeoutMs / 1000);
            g_propagate_error(error, pingError);
            return false;
        }
        g_clear_error(&pingError);
    }
    return !g_cancellable_set_error_if_cancelled(cancellable, error);
}

} // namespace

LibsecretSecretStore::LibsecretSecretStore(std::stop_token stop) : m_stop(std::move(stop)) {}

std::expected<void, SecretStoreError> LibsecretSecretStore::storeSecret(const QString &account, const QString &secret)
{
    const QByteArray app = AppConstants::bundleIdentifier().toUtf8();
    const QByteArray name = account.toUtf8();
    const QByteArray label = QStringLiteral("Mivolk (%1)").arg(account).toUtf8();
    const CallCancellation cancellation(m_stop);
    GError *error = nullptr;
    if (!serviceAnswers(m_quietUntilMs, cancellation.get(), &error)) {
        return std::unexpected(takeError(error, "store", account, cancellation));
    }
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
    GError *error = nullptr;
    if (!serviceAnswers(m_quietUntilMs, cancellation.get(), &error)) {
        return std::unexpected(takeError(error, "read", account, cancellation));
    }
    gchar *value = secret_password_lookup_sync(schema(), cancellation.get(), &error, "application", app.constData(),
                                               "account", name.constData(), nullptr);
    if (error) {
        secret_password_free(value);
        return std::unexpected(takeError(error, "read", account, cancellation));
    }
    if (!value) {
        return std::optional<QString>();
    }
    QString secret = QString::fromUtf8(value);
    secret_password_free(value); // also wipes the memory
    return std::optional<QString>(secret);
}

std::expected<void, SecretStoreError> LibsecretSecretStore::deleteSecret(const QString &account)
{
    const QByteArray app = AppConstants::bundleIdentifier().toUtf8();
    const QByteArray name = account.toUtf8();
    const CallCancellation cancellation(m_stop);
    GError *error = nullptr;
    if (!serviceAnswers(m_quietUntilMs, cancellation.get(), &error)) {
        return std::unexpected(takeError(error, "delete", account, cancellation));
    }
    // Answers false without an error when there was no item: that is no failure.
    secret_password_clear_sync(schema(), cancellation.get(), &error, "application", app.constData(), "account",
                               name.constData(), nullptr);
    if (error) {
        return std::unexpected(takeError(error, "delete", account, cancellation));
    }
    return {};
}

} // namespace mivolk
