#include "platform/linux/gio_installed_app_catalog.h"

#include <QtConcurrent/QtConcurrentMap>
#include <QtCore/QDir>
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

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Reads one desktop file's bytes as GIO's application loader does, field for field (its loader takes a lock of the
// whole library for every file, so files could not be read side by side). A file is refused when it is no key file
// starting with [Desktop Entry], is not of Type=Application, names a TryExec program that is not installed, or
// has an Exec line that does not parse or whose program is not installed; one that is hidden or not meant for menus
// is not listed.
enum class Parsed { refused, hidden, listed };

struct KeyFileDeleter {
    void operator()(GKeyFile *file) const { g_key_file_unref(file); }
};

bool programInstalled(const char *program)
{
    gchar *found = g_find_program_in_path(program);
    g_free(found);
    return found != nullptr;
}

// programs receives the programs the answer rests on (TryExec's and the Exec line's), found installed.
Parsed parseEntry(const QByteArray &bytes, DesktopEntry &entry, QList<QByteArray> &programs)
{
    constexpr const char *group = G_KEY_FILE_DESKTOP_GROUP;
    const std::unique_ptr<GKeyFile, KeyFileDeleter> file(g_key_file_new());
    GKeyFile *keys = file.get();
    if (!g_key_file_load_from_data(keys, bytes.constData(), gsize(bytes.size()), G_KEY_FILE_NONE, nullptr)) {
        return Parsed::refused;
    }
    const auto string = [keys](const char *key) {
        return takeString(g_key_file_get_string(keys, group, key, nullptr));
    };
    const auto rawString = [keys](const char *key) -> std::unique_ptr<gchar, decltype(&g_free)> {
        return {g_key_file_get_string(keys, group, key, nullptr), &g_free};
    };
    const std::unique_ptr<gchar, decltype(&g_free)> start(g_key_file_get_start_group(keys), &g_free);
    if (!start || std::strcmp(start.get(), group) != 0) {
        return Parsed::refused;
    }
    const auto type = rawString(G_KEY_FILE_DESKTOP_KEY_TYPE);
    if (!type || std::strcmp(type.get(), G_KEY_FILE_DESKTOP_TYPE_APPLICATION) != 0) {
        return Parsed::refused;
    }
    if (const auto tryExec = rawString(G_KEY_FILE_DESKTOP_KEY_TRY_EXEC); tryExec && tryExec.get()[0] != '\0') {
        if (!programInstalled(tryExec.get())) {
            return Parsed::refused;
        }
        programs.append(QByteArray(tryExec.get()));
    }
    const auto exec = rawString(G_KEY_FILE_DESKTOP_KEY_EXEC);
    if (exec && exec.get()[0] != '\0') {
        gchar **argv = nullptr;
        if (!g_shell_parse_argv(exec.get(), nullptr, &argv, nullptr)) {
            return Parsed::refused;
        }
        const QByteArray program(argv[0]);
        g_strfreev(argv);
        if (!programInstalled(program.constData())) {
            return Parsed::refused;
        }
        programs.append(program);
    }
    if (g_key_file_get_boolean(keys, group, G_KEY_FILE_DESKTOP_KEY_HIDDEN, nullptr) ||
        g_key_file_get_boolean(keys, group, G_KEY_FILE_DESKTOP_KEY_NO_DISPLAY, nullptr)) {
        return Parsed::hidden;
    }
    const auto localeString = [keys](const char *key) {
        return takeString(g_key_file_get_locale_string(keys, group, key, nullptr, nullptr));
    };
    entry.name = localeString(G_KEY_FILE_DESKTOP_KEY_NAME);
    if (entry.name.isNull()) {
        entry.name = QString::fromUtf8(g_dgettext("glib20", "Unnamed")); // what GIO calls an application without one
    }
    entry.genericName = localeString(G_KEY_FILE_DESKTOP_KEY_GENERIC_NAME);
    entry.comment = localeString(G_KEY_FILE_DESKTOP_KEY_COMMENT);
    if (gchar **keywords = g_key_file_get_locale_string_list(keys, group, "Keywords", nullptr, nullptr, nullptr)) {
        for (gchar **keyword = keywords; *keyword != nullptr; ++keyword) {
            entry.keywords.append(QString::fromUtf8(*keyword));
        }
        g_strfreev(keywords);
    }
    entry.categories = string(G_KEY_FILE_DESKTOP_KEY_CATEGORIES).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    entry.startupWmClass = string(G_KEY_FILE_DESKTOP_KEY_STARTUP_WM_CLASS);
    if (exec) {
        // The program as the Exec line writes it: its first word, up to a space.
        const char *from = exec.get();
        while (*from == ' ') {
            ++from;
        }
        const char *to = from;
        while (*to != ' ' && *to != '\0') {
            ++to;
        }
        entry.executable = QString::fromUtf8(from, to - from);
    }
    entry.iconName = string("Icon").trimmed();
    return Parsed::listed;
}

using FileStamp = GioInstalledAppCatalog::FileStamp;

FileStamp stampOf(const struct stat &info)
{
    const auto ns = [](const timespec &time) { return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec; };
    return {info.st_dev, info.st_ino, info.st_size, ns(info.st_mtim), ns(info.st_ctim)};
}

// A desktop file's stamp and bytes, taken through one open file, so the two agree.
struct FileContents {
    FileStamp stamp;
    QDateTime modified;
    QByteArray bytes;
};

std::optional<FileContents> readFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    std::optional<FileContents> contents;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        contents.emplace();
        contents->stamp = stampOf(info);
        contents->modified =
            QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000);
        // One byte more than the file's size: a short read then says the end was reached, with no second call.
        qsizetype used = 0;
        contents->bytes.resize(qsizetype(info.st_size) + 1);
        while (true) {
            const ssize_t got = ::read(fd, contents->bytes.data() + used, size_t(contents->bytes.size() - used));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                contents.reset();
                break;
            }
            used += got;
            if (used < contents->bytes.size()) {
                contents->bytes.resize(used);
                break;
            }
            contents->bytes.resize(contents->bytes.size() * 2); // the file grew while being read
        }
    }
    ::close(fd);
    return contents;
}

bool hasDesktopSuffix(const char *name)
{
    // Any case, as the name filter of a directory listing matches.
    const size_t length = std::strlen(name);
    return length >= 8 && ::strcasecmp(name + length - 8, ".desktop") == 0;
}

// The *.desktop files below a folder, as Qt's directory walk lists them for QDir::Files with subfolders and links
// followed: depth first in the order the folder lists them, hidden files and folders left out, a folder reached a
// second time (through a link, or the folder a link led to before) walked only the first time. Asks the disk about
// an entry only when the listing does not say it is a plain file.
using Identity = QPair<quint64, quint64>;

void collectDesktopFiles(const QByteArray &dir, QList<QByteArray> &files, QSet<Identity> &walked)
{
    DIR *stream = ::opendir(dir.constData());
    if (stream == nullptr) {
        return;
    }
    while (const dirent *item = ::readdir(stream)) {
        if (item->d_name[0] == '.') {
            continue; // hidden, or "." and ".."
        }
        const QByteArray path = dir + '/' + item->d_name;
        if (item->d_type == DT_REG) {
            if (hasDesktopSuffix(item->d_name)) {
                files.append(path);
            }
            continue;
        }
        struct stat info {};
        if ((item->d_type != DT_DIR && item->d_type != DT_LNK && item->d_type != DT_UNKNOWN) ||
            ::stat(path.constData(), &info) != 0) {
            continue; // another kind of file, or a broken link
        }
        if (S_ISREG(info.st_mode) && hasDesktopSuffix(item->d_name)) {
            files.append(path);
        } else if (S_ISDIR(info.st_mode)) {
            const Identity identity{quint64(info.st_dev), quint64(info.st_ino)};
            if (!walked.contains(identity)) {
                walked.insert(identity);
                collectDesktopFiles(path, files, walked);
            }
        }
    }
    ::closedir(stream);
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

std::optional<GioInstalledAppCatalog::Known> GioInstalledAppCatalog::answerFor(const QString &path, bool &read) const
{
    const QByteArray name = QFile::encodeName(path);
    // A file read before is asked only for its stamp, and read again only when that changed or a program its
    // answer rests on is gone (GIO would refuse it now).
    if (const auto before = m_known.constFind(path); before != m_known.cend()) {
        struct stat info {};
        if (::stat(name.constData(), &info) == 0 && stampOf(info) == before->stamp &&
            std::ranges::all_of(before->programs,
                                [](const QByteArray &program) { return programInstalled(program.constData()); })) {
            return *before;
        }
    }
    const std::optional<FileContents> contents = readFile(name);
    if (!contents) {
        return std::nullopt;
    }
    read = true;
    DesktopEntry entry;
    QList<QByteArray> programs;
    const Parsed parsed = parseEntry(contents->bytes, entry, programs);
    Known answer{contents->stamp, std::nullopt, parsed != Parsed::refused, std::move(programs)};
    if (parsed == Parsed::listed) {
        entry.filePath = path;
        entry.lastModified = contents->modified;
        answer.entry = std::move(entry);
    }
    return answer;
}

QList<DesktopEntry> GioInstalledAppCatalog::listApplications() const
{
    std::lock_guard guard(m_lock);
    // Every desktop file in XDG order, each folder's sorted by path; the first of each id is the one to read.
    struct Slot {
        QString id;
        QString path;
        bool first = false;
        bool done = false;
        bool read = false;
        std::optional<Known> answer; // nothing for a file that cannot be read
    };
    std::vector<Slot> slots;
    QSet<QString> ids;
    for (const QString &dir : applicationDirectories()) {
        QList<QByteArray> encoded;
        const QByteArray root = QFile::encodeName(dir);
        QSet<Identity> walked;
        if (struct stat info{}; ::stat(root.constData(), &info) == 0) {
            walked.insert({quint64(info.st_dev), quint64(info.st_ino)});
        }
        collectDesktopFiles(root, encoded, walked);
        // Each path with its id: the path below the folder with "/" turned into "-" (what desktopFileId gives,
        // without its path arithmetic for every file).
        std::vector<std::pair<QString, QString>> paths;
        paths.reserve(size_t(encoded.size()));
        for (const QByteArray &path : encoded) {
            QString relative = QFile::decodeName(path.sliced(root.size() + 1));
            QString full = dir + QLatin1Char('/') + relative;
            paths.emplace_back(std::move(full), relative.replace(QLatin1Char('/'), QLatin1Char('-')));
        }
        std::sort(paths.begin(), paths.end());
        for (auto &[path, id] : paths) {
            const bool first = !ids.contains(id);
            if (first) {
                ids.insert(id);
            }
            slots.push_back({std::move(id), std::move(path), first, false, false, std::nullopt});
        }
    }
    const auto answer = [this](Slot &slot) {
        slot.answer = answerFor(slot.path, slot.read);
        slot.done = true;
    };
    std::vector<Slot *> firsts;
    for (Slot &slot : slots) {
        if (slot.first) {
            firsts.push_back(&slot);
        }
    }
    QtConcurrent::blockingMap(firsts, [&answer](Slot *slot) { answer(*slot); });

    // An id met in an earlier folder masks the later ones, hidden or not; a file that cannot be read masks nothing,
    // so the next file of its id (read now: that is rare) takes its place.
    QHash<QString, Known> known;
    known.reserve(qsizetype(firsts.size()));
    QList<DesktopEntry> entries;
    entries.reserve(qsizetype(firsts.size()));
    QSet<QString> seen;
    int filesRead = 0;
    for (Slot &slot : slots) {
        if (seen.contains(slot.id)) {
            continue;
        }
        if (!slot.done) {
            answer(slot);
        }
        filesRead += slot.read ? 1 : 0;
        if (!slot.answer) {
            continue;
        }
        seen.insert(slot.id);
        if (slot.answer->entry) {
            slot.answer->entry->id = slot.id;
            entries.append(*slot.answer->entry);
        }
        // A refused file is not kept: GIO's answer can depend on programs installed since (TryExec, Exec).
        if (slot.answer->loaded) {
            known.insert(slot.path, std::move(*slot.answer));
        }
    }
    m_known = std::move(known);
    m_filesRead = filesRead;
    return entries;
}

int GioInstalledAppCatalog::filesReadByLastListing() const
{
    std::lock_guard guard(m_lock);
    return m_filesRead;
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
