/*
 * Implements TempHome and two file helpers. The constructor saves each listed variable's old
 * value, or that it was unset, then creates the config, data and cache folders and points the
 * variables at them. The destructor puts each saved variable back.
 */
#include "support/temp_home.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cstdlib>

namespace mivolk::test {

namespace {
const char *const kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR"};
}

TempHome::TempHome()
{
    if (!m_dir.isValid()) {
        std::abort();
    }
    for (const char *name : kVariables) {
        // nullopt marks a variable that was unset, so the destructor unsets it again instead of
        // setting it empty.
        m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
    QDir().mkpath(configHome());
    QDir().mkpath(dataHome());
    QDir().mkpath(cacheHome());
    qputenv("HOME", m_dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    qputenv("XDG_DATA_HOME", dataHome().toUtf8());
    qputenv("XDG_CACHE_HOME", cacheHome().toUtf8());
    qunsetenv("XDG_DOCUMENTS_DIR");
}

TempHome::~TempHome()
{
    for (const auto &[name, value] : m_saved) {
        if (value) {
            qputenv(name.constData(), *value);
        } else {
            qunsetenv(name.constData());
        }
    }
}

bool writeFile(const QString &path, const QByteArray &contents)
{
    // The result of mkpath is ignored: a folder that could not be made shows up as open() failing
    // below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    // A short write counts as failure even though part of the contents reached the file.
    return file.write(contents) == contents.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A missing or unreadable file reads the same as an empty one, so callers that count lines
        // get 0.
        return {};
    }
    return file.readAll();
}

} // namespace mivolk::test
