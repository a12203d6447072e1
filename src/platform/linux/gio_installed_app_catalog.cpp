#include "platform/linux/gio_installed_app_catalog.h"

#include <QtConcurrent/QtConcurrentMap>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <QtCore/QStandardPaths>
#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>

#include "platform/linux/x11_connection.h"

#include <QtCore/QCoreApplication>

#include <gio/gdesktopappinfo.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace mivolk {

namespace {

struct GObjectDeleter {
    void operator()(gpointer object) const
    {
        if (object != nullptr) {
            g_object_unref(object);
        }
    }
};
using DesktopAppInfoPtr = std::unique_ptr<GDesktopAppInfo, GObjectDeleter>;

QString fromUtf8(const char *text)
{
    return text == nullptr ? QString() : QString::fromUtf8(text);
}

QString takeString(gchar *text)
{
    QString value = fromUtf8(text);
    g_free(text);
    return value;
}

struct Candidate {
    QString id;
    QString path;
};

// Parses one desktop file; nothing for a file GIO will not load (not UTF-8, no [Desktop Entry], a TryExec that
// is not installed, ...), or one that is hidden or not meant for menus.
std::optional<DesktopEntry> readEntry(const Candidate &candidate)
{
    const QByteArray path = QFile::encodeName(candidate.path);
    // Loaded as a key file first: GIO's own loader by file name also looks the file up among every folder's
    // entries, which costs more than the parse itself.
    GKeyFile *keyFile = g_key_file_new();
    const bool loaded = g_key_file_load_from_file(keyFile, path.constData(), G_KEY_FILE_NONE, nullptr);
    DesktopAppInfoPtr info(loaded ? g_desktop_app_info_new_from_keyfile(keyFile) : nullptr);
    g_key_file_unref(keyFile);
    if (!info) {
        return std::nullopt;
    }
    if (g_desktop_app_info_get_is_hidden(info.get()) || g_desktop_app_info_get_nodisplay(info.get())) {
        return std::nullopt;
    }
    GAppInfo *app = G_APP_INFO(info.get());
    DesktopEntry entry;
    entry.id = candidate.id;
    entry.filePath = candidate.path;
    entry.name = fromUtf8(g_app_info_get_name(app));
    entry.genericName = fromUtf8(g_desktop_app_info_get_generic_name(info.get()));
    entry.comment = fromUtf8(g_app_info_get_description(app));
    if (const char *const *keywords = g_desktop_app_info_get_keywords(info.get())) {
        for (; *keywords != nullptr; ++keywords) {
            entry.keywords.append(QString::fromUtf8(*keywords));
        }
    }
    entry.categories =
        fromUtf8(g_desktop_app_info_get_categories(info.get())).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    entry.startupWmClass = fromUtf8(g_desktop_app_info_get_startup_wm_class(info.get()));
    entry.executable = fromUtf8(g_app_info_get_executable(app));
    entry.iconName = takeString(g_desktop_app_info_get_string(info.get(), "Icon")).trimmed();
    const QFileInfo file(candidate.path);
    entry.lastModified = file.lastModified();
    if (!entry.lastModified.isValid()) {
        entry.modificationError = QStringLiteral("The file's modification time cannot be read");
    }
    return entry;
}

// Startup notification (freedesktop startup-notification protocol): the window manager is told of the launch
// under an id that the started application receives in DESKTOP_STARTUP_ID and clears when its window maps.
void sendStartupMessage(const QByteArray &message)
{
    const auto x11 = qtX11Connection();
    if (!x11) {
        return;
    }
    xcb_connection_t *connection = x11->connection;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, x11->root, -100, -100, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const std::uint32_t begin = internAtom(connection, "_NET_STARTUP_INFO_BEGIN");
    const std::uint32_t more = internAtom(connection, "_NET_STARTUP_INFO");
    QByteArray bytes = message;
    bytes.append('\0');
    for (qsizetype offset = 0; offset < bytes.size(); offset += 20) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = window;
        event.type = offset == 0 ? begin : more;
        const QByteArray chunk = bytes.mid(offset, 20);
        std::memcpy(event.data.data8, chunk.constData(), size_t(chunk.size()));
        xcb_send_event(connection, 0, x11->root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char *>(&event));
    }
    xcb_destroy_window(connection, window);
    xcb_flush(connection);
}

QByteArray quoted(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    bytes.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + bytes + '"';
}

} // namespace

QString GioInstalledAppCatalog::desktopFileId(const QString &applicationsDirectory, const QString &filePath)
{
    QString relative = QDir(applicationsDirectory).relativeFilePath(filePath);
    return relative.replace(QLatin1Char('/'), QLatin1Char('-'));
}

QStringList GioInstalledAppCatalog::applicationDirectories() const
{
    // XDG_DATA_HOME first, then XDG_DATA_DIRS, as read now.
    QStringList dirs;
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString applications = QDir::cleanPath(dir + QStringLiteral("/applications"));
        if (!dirs.contains(applications)) {
            dirs.append(applications);
        }
    }
    return dirs;
}

QList<DesktopEntry> GioInstalledAppCatalog::listApplications() const
{
    QList<Candidate> candidates;
    QSet<QString> seen; // an id met in an earlier folder masks the later ones, hidden or not
    for (const QString &dir : applicationDirectories()) {
        QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable,
                        QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        QList<Candidate> inDir;
        while (it.hasNext()) {
            const QString path = it.next();
            inDir.append({desktopFileId(dir, path), path});
        }
        std::sort(inDir.begin(), inDir.end(), [](const Candidate &a, const Candidate &b) { return a.path < b.path; });
        for (Candidate &candidate : inDir) {
            if (!seen.contains(candidate.id)) {
                seen.insert(candidate.id);
                candidates.append(std::move(candidate));
            }
        }
    }
    // Parsing is most of the work: spread it over the pool, each result written in its own slot.
    struct Slot {
        Candidate candidate;
        std::optional<DesktopEntry> entry;
    };
    std::vector<Slot> parsed;
    parsed.reserve(size_t(candidates.size()));
    for (Candidate &candidate : candidates) {
        parsed.push_back({std::move(candidate), std::nullopt});
    }
    QtConcurrent::blockingMap(parsed, [](Slot &slot) { slot.entry = readEntry(slot.candidate); });
    QList<DesktopEntry> entries;
    entries.reserve(qsizetype(parsed.size()));
    for (Slot &slot : parsed) {
        if (slot.entry) {
            entries.append(std::move(*slot.entry));
        }
    }
    return entries;
}

std::expected<void, QString> GioInstalledAppCatalog::launch(const DesktopEntry &entry)
{
    const QByteArray path = QFile::encodeName(entry.filePath);
    DesktopAppInfoPtr info(g_desktop_app_info_new_from_filename(path.constData()));
    if (!info) {
        return std::unexpected(QStringLiteral("The application's desktop file cannot be read"));
    }
    std::unique_ptr<GAppLaunchContext, GObjectDeleter> context(g_app_launch_context_new());
    QByteArray startupId;
    if (g_desktop_app_info_get_boolean(info.get(), "StartupNotify")) {
        static std::atomic<int> counter{0};
        startupId = QStringLiteral("mivolk-%1-%2").arg(QCoreApplication::applicationPid()).arg(++counter).toUtf8();
        sendStartupMessage("new: ID=" + quoted(QString::fromUtf8(startupId)) +
                           " NAME=" + quoted(fromUtf8(g_app_info_get_name(G_APP_INFO(info.get())))) +
                           " APPLICATION_ID=" + quoted(entry.filePath));
        g_app_launch_context_setenv(context.get(), "DESKTOP_STARTUP_ID", startupId.constData());
    }
    GError *error = nullptr;
    if (!g_app_info_launch(G_APP_INFO(info.get()), nullptr, context.get(), &error)) {
        const QString message = error != nullptr ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
        g_clear_error(&error);
        if (!startupId.isEmpty()) {
            sendStartupMessage("remove: ID=" + quoted(QString::fromUtf8(startupId)));
        }
        return std::unexpected(message);
    }
    return {};
}

QVariant QtAppIconProvider::icon(const QString &iconName, int size)
{
    QIcon icon;
    if (QDir::isAbsolutePath(iconName)) {
        if (QFileInfo(iconName).isFile()) {
            icon = QIcon(iconName);
        }
    } else if (!iconName.isEmpty()) {
        icon = QIcon::fromTheme(iconName);
    }
    if (icon.isNull()) {
        icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    }
    if (icon.isNull() || icon.pixmap(size).isNull()) {
        // No theme at all: a plain tile, so a row never goes without an icon.
        QPixmap tile(size, size);
        tile.fill(Qt::transparent);
        QPainter painter(&tile);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0x8e, 0x8e, 0x93));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 5.0, size / 5.0);
        painter.end();
        icon = QIcon(tile);
    }
    return QVariant::fromValue(QIcon(icon.pixmap(size)));
}

} // namespace mivolk
