#include "platform/linux/libsecret_secret_store.h"

#include "base/app_constants.h"
#include "base/app_logger.h"

#include <libsecret/secret.h>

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

// Logs the service's own message (never a secret) and sorts the failure: a bus or service that can't be reached,
// or a locked collection, means nothing can be kept there.
SecretStoreError takeError(GError *error, const char *operation, const QString &account)
{
    qCCritical(logger(), "❌ Secret service %s failed for %s: %s", operation, qUtf8Printable(account),
               error ? error->message : "unknown error");
    SecretStoreError kind = SecretStoreError::failed;
    if (error && (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR ||
                  (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED))) {
        kind = SecretStoreError::unavailable;
    }
    g_clear_error(&error);
    return kind;
}

} // namespace

std::expected<void, SecretStoreError> LibsecretSecretStore::storeSecret(const QString &account, const QString &secret)
{
    const QByteArray app = AppConstants::bundleIdentifier().toUtf8();
    const QByteArray name = account.toUtf8();
    const QByteArray label = QStringLiteral("Mivolk (%1)").arg(account).toUtf8();
    QByteArray value = secret.toUtf8();
    GError *error = nullptr;
    const gboolean stored =
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), value.constData(), nullptr,
                                   &error, "application", app.constData(), "account", name.constData(), nullptr);
    value.fill('\0');
    if (!stored || error) {
        return std::unexpected(takeError(error, "store", account));
    }
    return {};
}

std::expected<std::optional<QString>, SecretStoreError> LibsecretSecretStore::readSecret(const QString &account)
{
    const QByteArray app = AppConstants::bundleIdentifier().toUtf8();
    const QByteArray name = account.toUtf8();
    GError *error = nullptr;
    gchar *value = secret_password_lookup_sync(schema(), nullptr, &error, "application", app.constData(), "account",
                                               name.constData(), nullptr);
    if (error) {
        secret_password_free(value);
        return std::unexpected(takeError(error, "read", account));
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
    GError *error = nullptr;
    // Answers false without an error when there was no item: that is no failure.
    secret_password_clear_sync(schema(), nullptr, &error, "application", app.constData(), "account", name.constData(),
                               nullptr);
    if (error) {
        return std::unexpected(takeError(error, "delete", account));
    }
    return {};
}

} // namespace mivolk
