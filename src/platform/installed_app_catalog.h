#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <expected>
#include <functional>

namespace mivolk {

// One installed application as the desktop lists it (a freedesktop desktop entry).
struct DesktopEntry {
    QString id;       // the desktop-file id, e.g. "org.gnome.Nautilus.desktop": the application's identity
    QString filePath; // the desktop file
    QString name;     // Name, localised
    QString genericName;
    QString comment;
    QStringList keywords;   // Keywords, localised
    QStringList categories; // Categories, e.g. "Development", "Utility"
    QString startupWmClass; // StartupWMClass: the WM_CLASS its windows carry, when the entry says
    QString executable;     // the program the Exec line starts, as written there
    QString iconName;       // Icon: a theme name or an absolute path; empty when none
    QDateTime lastModified; // the file's modification time; invalid when it could not be read
    QString modificationError;

    bool operator==(const DesktopEntry &) const = default;
};

// The applications installed for this user: discovery, the folders to watch for changes, and launching.
class InstalledAppCatalog {
public:
    virtual ~InstalledAppCatalog() = default;

    // Every application entry that is shown in menus (hidden and NoDisplay entries are left out). Blocking: run
    // it off the main thread. Safe to call from any thread.
    virtual QList<DesktopEntry> listApplications() const = 0;
    // The folders whose changes can change the list (the applications folders of the XDG data folders).
    virtual QStringList applicationDirectories() const = 0;
    // Starts the application of the desktop file, with startup notification. Main thread.
    virtual std::expected<void, QString> launch(const DesktopEntry &entry) = 0;
};

// Application icons for display. The answer is an opaque image handle the widgets know how to draw (a QIcon
// on this desktop); core code only stores and passes it on.
class AppIconProvider {
public:
    virtual ~AppIconProvider() = default;
    // The icon named by a desktop entry (theme name or path) at size x size pixels; the desktop's generic
    // application icon when the name is empty or unknown. Main thread.
    virtual QVariant icon(const QString &iconName, int size) = 0;
};

// The top-level windows of running applications, and word of their coming and going.
struct RunningWindow {
    qint64 processId = 0;
    QString instanceName;        // WM_CLASS instance ("xterm")
    QString className;           // WM_CLASS class ("XTerm")
    QString launchedDesktopFile; // the desktop file GIO started the process from, when the process says

    bool operator==(const RunningWindow &) const = default;
};

class RunningAppMonitor {
public:
    virtual ~RunningAppMonitor() = default;
    virtual QList<RunningWindow> runningWindows() const = 0;
    // Calls onChange on the main thread whenever the list of windows changes. False when the desktop cannot
    // say. A second start replaces the callback.
    virtual bool start(std::function<void()> onChange) = 0;
    virtual void stop() = 0;
};

} // namespace mivolk
