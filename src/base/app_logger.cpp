/*
 * Hands out one QLoggingCategory per component name, created on first request and kept for the
 * life of the process in a mutex-guarded table. Each named accessor below caches its category's
 * reference in a function-local static, so only the first call per component takes the lock.
 */
#include "base/app_logger.h"

#include "base/app_constants.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>

#include <memory>
#include <mutex>

namespace mivolk {

namespace {

// Expected events are logged at debug and info, and stay quiet unless a rule turns them on (detailedLogRule());
// warnings and worse are always printed.
struct Category {
    // The category is built from name's bytes, which is why name is declared, and so constructed,
    // before category; QtWarningMsg leaves debug and info off by default.
    explicit Category(QByteArray n) : name(std::move(n)), category(name.constData(), QtWarningMsg) {}
    QByteArray name; // must outlive the category, which keeps the pointer
    QLoggingCategory category;
};

} // namespace

const QLoggingCategory &AppLogger::logger(const QString &category)
{
    static std::mutex mutex;
    // Entries are held by shared_ptr so each Category keeps one address when the hash grows and
    // rehashes; returned references stay valid because nothing is ever removed.
    static QHash<QString, std::shared_ptr<Category>> categories;
    std::lock_guard lock(mutex);
    auto it = categories.find(category);
    if (it == categories.end()) {
        // For example, the category "HotkeyManager" is registered as
        // "com.ostrane.mivolk.HotkeyManager".
        const QByteArray name = (AppConstants::bundleIdentifier() + QLatin1Char('.') + category).toUtf8();
        it = categories.insert(category, std::make_shared<Category>(name));
    }
    return it.value()->category;
}

QString AppLogger::detailedLogRule()
{
    return AppConstants::bundleIdentifier() + QStringLiteral(".*=true");
}

#define MIVOLK_LOGGER(member, text)                                                                                    \
    const QLoggingCategory &AppLogger::member()                                                                        \
    {                                                                                                                  \
        static const QLoggingCategory &category = logger(QStringLiteral(text));                                        \
        return category;                                                                                               \
    }

MIVOLK_LOGGER(appDelegate, "AppDelegate")
MIVOLK_LOGGER(appSearchManager, "AppSearchManager")
MIVOLK_LOGGER(hotkeyManager, "HotkeyManager")
MIVOLK_LOGGER(settingsView, "SettingsView")
MIVOLK_LOGGER(launcherWindow, "LauncherWindow")
MIVOLK_LOGGER(windowManager, "WindowManager")
MIVOLK_LOGGER(usageTracker, "UsageTracker")
MIVOLK_LOGGER(hotkeyRegistry, "HotkeyRegistry")
MIVOLK_LOGGER(windowHotkeyManager, "WindowHotkeyManager")
MIVOLK_LOGGER(settingsManager, "SettingsManager")
MIVOLK_LOGGER(actionExecutor, "ActionExecutor")
MIVOLK_LOGGER(appHotkeyManager, "AppHotkeyManager")
MIVOLK_LOGGER(quickLinksManager, "QuickLinksManager")
MIVOLK_LOGGER(quickLinkHotkeyManager, "QuickLinkHotkeyManager")
MIVOLK_LOGGER(permissionManager, "PermissionManager")

#undef MIVOLK_LOGGER

} // namespace mivolk
