#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace mivolk::test {

// Points HOME and the XDG folders at a fresh temp folder for its lifetime, then puts the old values back.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    QString home() const { return m_dir.path(); }
    QString configHome() const { return m_dir.path() + QStringLiteral("/.config"); }
    QString dataHome() const { return m_dir.path() + QStringLiteral("/.local/share"); }
    QString cacheHome() const { return m_dir.path() + QStringLiteral("/.cache"); }
    // home() + "/" + relative
    QString path(const QString &relative) const { return m_dir.path() + QLatin1Char('/') + relative; }

private:
    QTemporaryDir m_dir;
    std::map<QByteArray, std::optional<QByteArray>> m_saved;
};

// Base fixture: every test gets its own home.
class TempHomeTest : public ::testing::Test {
protected:
    TempHome m_home;
};

// Writes text to a file, making missing parent folders. Returns false on failure.
bool writeFile(const QString &path, const QByteArray &contents);
QByteArray readFile(const QString &path);

} // namespace mivolk::test
