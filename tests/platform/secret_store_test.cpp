#include "platform/linux/libsecret_secret_store.h"

#include <QtCore/QUuid>

#include <gtest/gtest.h>

using namespace mivolk;

// Runs against the Secret Service of the test desktop (gnome-keyring on a private session bus).
TEST(LibsecretSecretStore, StoresReadsReplacesAndDeletesASecret)
{
    LibsecretSecretStore store;
    const QString account = QStringLiteral("test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString other = account + QStringLiteral(".other");

    const auto missing = store.readSecret(account);
    ASSERT_TRUE(missing.has_value()) << qPrintable(secretStoreErrorText(missing.error()));
    EXPECT_FALSE(missing->has_value());

    ASSERT_TRUE(store.storeSecret(account, QStringLiteral("first ünïcode")).has_value());
    ASSERT_TRUE(store.storeSecret(other, QStringLiteral("other")).has_value());
    EXPECT_EQ(store.readSecret(account).value(), QStringLiteral("first ünïcode"));

    ASSERT_TRUE(store.storeSecret(account, QStringLiteral("second")).has_value());
    EXPECT_EQ(store.readSecret(account).value(), QStringLiteral("second"));

    ASSERT_TRUE(store.deleteSecret(account).has_value());
    EXPECT_FALSE(store.readSecret(account).value().has_value());
    EXPECT_TRUE(store.deleteSecret(account).has_value()); // nothing left to delete is no failure
    EXPECT_EQ(store.readSecret(other).value(), QStringLiteral("other"));
    ASSERT_TRUE(store.deleteSecret(other).has_value());
}
