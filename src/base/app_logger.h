#pragma once

#include <QtCore/QLoggingCategory>
#include <QtCore/QString>

namespace mivolk {

// One logging category per component, named "<bundle id>.<Component>". Use as qCInfo(AppLogger::appDelegate).
// Debug and info lines are off unless enabled, e.g. QT_LOGGING_RULES="com.ostrane.mivolk.*=true".
struct AppLogger {
    static const QLoggingCategory &logger(const QString &category);
    // The filter rule (for QT_LOGGING_RULES or QLoggingCategory::setFilterRules) that turns on every level of every
    // category.
    static QString detailedLogRule();

    static const QLoggingCategory &appDelegate();
    static const QLoggingCategory &appSearchManager();
    static const QLoggingCategory &hotkeyManager();
    static const QLoggingCategory &settingsView();
    static const QLoggingCategory &launcherWindow();
    static const QLoggingCategory &windowManager();
    static const QLoggingCategory &usageTracker();
    static const QLoggingCategory &hotkeyRegistry();
    static const QLoggingCategory &windowHotkeyManager();
    static const QLoggingCategory &settingsManager();
    static const QLoggingCategory &actionExecutor();
    static const QLoggingCategory &appHotkeyManager();
    static const QLoggingCategory &quickLinksManager();
    static const QLoggingCategory &quickLinkHotkeyManager();
    static const QLoggingCategory &permissionManager();
};

} // namespace mivolk
