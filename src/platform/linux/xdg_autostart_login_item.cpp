#include "platform/linux/xdg_autostart_login_item.h"

#include "base/app_logger.h"
#include "base/file_errors.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace mivolk {

namespace {

const QLoggingCategory &log()
{
    return AppLogger::settingsView();
}

// An Exec argument as the desktop entry format wants it: quoted, with the quoting escapes, then the string escapes
// of the value, then "%" doubled so that no field code can come out of a path.
QString execArgument(const QString &path)
{
    QString quoted;
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        }
        quoted += c;
    }
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return quoted;
}

} // namespace

QString XdgAutostartLoginItem::standardAutostartFolder()
{
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty() || !QDir::isAbsolutePath(configHome)) {
        configHome = QDir::homePath() + QStringLiteral("/.config");
    }
    return configHome + QStringLiteral("/autostart");
}

XdgAutostartLoginItem::XdgAutostartLoginItem(QString autostartFolder, QString executablePath)
    : m_folder(std::move(autostartFolder)), m_executablePath(std::move(executablePath))
{
}

QString XdgAutostartLoginItem::entryPath() const
{
    return m_folder + QLatin1Char('/') + entryFileName();
}

std::optional<QByteArray> XdgAutostartLoginItem::entryContents(const QString &executablePath)
{
    if (!QDir::isAbsolutePath(executablePath)) {
        return std::nullopt;
    }
    for (const QChar c : executablePath) {
        if (c.category() == QChar::Other_Control) {
            return std::nullopt;
        }
    }
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Mivolk\n"
                                        "Comment=Start Mivolk when you log in\n"
                                        "Exec=") +
                         execArgument(executablePath) +
                         QStringLiteral("\n"
                                        "Icon=com.ostrane.mivolk\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

bool XdgAutostartLoginItem::isEnabled() const
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    bool inMainGroup = false;
    bool sawMainGroup = false;
    bool hasExec = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inMainGroup || equals <= 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Hidden") && value == QLatin1String("true")) {
            return false;
        }
        if (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false")) {
            return false;
        }
        if (key == QLatin1String("Exec") && !value.isEmpty()) {
            hasExec = true;
        }
    }
    return sawMainGroup && hasExec;
}

std::expected<void, QString> XdgAutostartLoginItem::setEnabled(bool enabled)
{
    const QString path = entryPath();
    if (!enabled) {
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
            return {};
        }
        QFile file(path);
        if (!file.remove()) {
            return std::unexpected(QStringLiteral("Could not remove ") + path + QStringLiteral(": ") +
                                   file.errorString());
        }
        qCInfo(log(), "🗑️ Removed the autostart entry %s", qUtf8Printable(path));
        return {};
    }

    const auto contents = entryContents(m_executablePath);
    if (!contents) {
        return std::unexpected(QStringLiteral("The path of Mivolk's program cannot be written into an autostart "
                                              "entry: ") +
                               m_executablePath);
    }
    if (!QDir().mkpath(m_folder)) {
        return std::unexpected(QStringLiteral("Could not create the folder ") + m_folder);
    }
    if (auto saved = saveFileAtomically(path, *contents); !saved) {
        return std::unexpected(QStringLiteral("Could not write ") + path + QStringLiteral(": ") + saved.error());
    }
    qCInfo(log(), "✅ Wrote the autostart entry %s", qUtf8Printable(path));
    return {};
}

} // namespace mivolk
