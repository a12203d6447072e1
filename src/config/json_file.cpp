#include "config/json_file.h"

#include "base/app_logger.h"
#include "base/file_errors.h"
#include "base/path_utils.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonParseError>
#include <QtCore/QThread>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mivolk {

QString jsonFileErrorText(JsonFileError error)
{
    switch (error) {
    case JsonFileError::notFound:
        return QStringLiteral("The file does not exist");
    case JsonFileError::readFailed:
        return QStringLiteral("The file could not be read");
    case JsonFileError::notJson:
        return QStringLiteral("The file does not hold valid JSON");
    case JsonFileError::folderNotCreated:
        return QStringLiteral("The folder could not be created");
    case JsonFileError::writeFailed:
        return QStringLiteral("The file could not be written");
    case JsonFileError::notRegularFile:
        return QStringLiteral("The file is not a regular file");
    case JsonFileError::tooLarge:
        return QStringLiteral("The file is larger than 16 MB");
    }
    return {};
}

namespace {

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

const QLoggingCategory &log()
{
    static const QLoggingCategory &category = AppLogger::logger(QStringLiteral("JsonFile"));
    return category;
}

std::mutex &listenerMutex()
{
    static std::mutex mutex;
    return mutex;
}

KeptAsideListener &listener()
{
    static KeptAsideListener current;
    return current;
}

// Files kept aside before anyone listened (start-up reads some files before the application can tell the user).
QList<std::pair<QString, QString>> &untold()
{
    static QList<std::pair<QString, QString>> files;
    return files;
}

} // namespace

std::expected<QJsonDocument, JsonFileError> readJsonFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        return std::unexpected(JsonFileError::notFound);
    }
    // Non-blocking, so that a pipe without a writer cannot hold the caller in open(); the type is then checked on
    // what was opened, so nothing can be swapped in between.
    Descriptor file{::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) {
        return std::unexpected(JsonFileError::readFailed);
    }
    struct stat status {};
    if (::fstat(file.fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        return std::unexpected(JsonFileError::readFailed);
    }
    if (!S_ISREG(status.st_mode)) {
        return std::unexpected(JsonFileError::notRegularFile);
    }
    if (status.st_size > kMaxJsonFileBytes) {
        return std::unexpected(JsonFileError::tooLarge);
    }
    QByteArray bytes;
    char buffer[65536];
    while (true) {
        const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::unexpected(JsonFileError::readFailed);
        }
        if (got == 0) {
            break;
        }
        bytes.append(buffer, got);
        // A file that grows while it is read is held to the same cap.
        if (bytes.size() > kMaxJsonFileBytes) {
            return std::unexpected(JsonFileError::tooLarge);
        }
    }
    QJsonParseError parseError;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return std::unexpected(JsonFileError::notJson);
    }
    return document;
}

QByteArray prettyJson(const QJsonDocument &document)
{
    // QJsonObject keeps its members sorted by name, so the indented form is also the sorted-keys form.
    return document.toJson(QJsonDocument::Indented);
}

std::expected<void, JsonFileError> writeFileAtomically(const QString &path, const QByteArray &data, bool createFolder)
{
    // The save follows a link to its target: only a regular file may be written through it.
    struct stat status {};
    if (entryExists(path) && (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))) {
        return std::unexpected(JsonFileError::notRegularFile);
    }
    if (createFolder && !QDir().mkpath(QFileInfo(path).absolutePath())) {
        return std::unexpected(JsonFileError::folderNotCreated);
    }
    if (!saveFileAtomically(path, data)) {
        return std::unexpected(JsonFileError::writeFailed);
    }
    return {};
}

bool canKeepFileAside(const QString &path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 &&
           (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode));
}

QString keepFileAside(const QString &path, const QDateTime &now, bool tell)
{
    if (!canKeepFileAside(path)) {
        return {};
    }
    const QString base = path + QStringLiteral(".corrupt-") + now.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = base;
    for (int n = 2; entryExists(target); ++n) {
        target = base + QLatin1Char('-') + QString::number(n);
    }
    // QDir::rename also moves a folder that sits where the file belongs.
    if (!QDir().rename(path, target)) {
        return {};
    }
    if (tell) {
        KeptAsideListener current;
        {
            std::lock_guard lock(listenerMutex());
            current = listener();
            if (!current) {
                untold().append({path, target});
            }
        }
        if (current) {
            current(path, target);
        }
    }
    return target;
}

void setKeptAsideListener(KeptAsideListener newListener)
{
    QList<std::pair<QString, QString>> pending;
    {
        std::lock_guard lock(listenerMutex());
        listener() = newListener;
        if (newListener) {
            pending.swap(untold());
        }
    }
    for (const auto &[path, kept] : pending) {
        newListener(path, kept);
    }
}

JsonFileLock::JsonFileLock(const QString &path)
{
    const QString lockPath = path + QStringLiteral(".lock");
    QDir().mkpath(QFileInfo(path).absolutePath());
    m_fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) {
        qCWarning(log(), "⚠️ No lock file beside %s; going on without the lock", qUtf8Printable(path));
        return;
    }
    // Another holder does one short load-change-save: a few seconds are plenty, and a stuck one must not hang us.
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            break;
        }
        QThread::msleep(10);
    }
    qCWarning(log(), "⚠️ Could not lock %s; going on without the lock", qUtf8Printable(lockPath));
    ::close(m_fd);
    m_fd = -1;
}

JsonFileLock::~JsonFileLock()
{
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }
}

} // namespace mivolk
