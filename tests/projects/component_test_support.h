#pragma once

#include "platform/qt_trash.h"
#include "projects/project.h"

#include "support/published_components.h"
#include "support/temp_home.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace mivolk::test {

// The real Trash, recording what was sent to it (as the Trash lists it); paths listed in refuse fail as a full disk
// would.
class RecordingTrash : public Trash {
public:
    std::expected<void, QString> moveToTrash(const QString &path) override
    {
        if (refuse.contains(path)) {
            return std::unexpected(QStringLiteral("The Trash refused ") + path);
        }
        auto result = m_trash.moveToTrash(path);
        if (result) {
            trashed.append(path);
        }
        return result;
    }
    // A version swapped out of originalPath: recorded and refused as originalPath, which is what the Trash lists.
    std::expected<TrashedItem, QString> moveToTrash(const QString &path, const QString &originalPath) override
    {
        if (refuse.contains(originalPath)) {
            return std::unexpected(QStringLiteral("The Trash refused ") + originalPath);
        }
        auto result = m_trash.moveToTrash(path, originalPath);
        if (result) {
            trashed.append(originalPath);
        }
        return result;
    }
    // Recorded in putBack, and no longer in trashed.
    std::expected<void, QString> putBack(const TrashedItem &item, const QString &path) override
    {
        auto result = m_trash.putBack(item, path);
        if (result) {
            trashed.removeOne(path);
            takenBack.append(path);
        }
        return result;
    }

    QStringList refuse;
    QStringList trashed;
    QStringList takenBack;

private:
    QtTrash m_trash;
};

// Names in the temp home's Trash.
inline QStringList trashedNames(const TempHome &home)
{
    return QDir(home.dataHome() + QStringLiteral("/Trash/files"))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

inline QString trashedPath(const TempHome &home, const QString &name)
{
    return home.dataHome() + QStringLiteral("/Trash/files/") + name;
}

// Every name in a folder, hidden ones included, sorted.
inline QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

inline bool makeLink(const QString &target, const QString &link)
{
    QDir().mkpath(QFileInfo(link).absolutePath());
    return QFile::link(target, link);
}

inline Project makeProject(const QString &root, const QString &name)
{
    Project project;
    project.id = QUuid::createUuid();
    project.displayName = name;
    project.rootPath = root;
    project.canonicalPath = root;
    project.createdAt = project.updatedAt = QDateTime::currentDateTimeUtc();
    QDir().mkpath(root);
    return project;
}

// Copies a fixture (ours or a published one) into a temp tree, writable like a user's own files; the fixture itself
// stays untouched.
bool copyFixtureTree(const QString &source, const QString &destination);

// One of our own small fixtures under tests/fixtures/components, copied into a temp tree.
inline bool copyOwnComponent(const char *relative, const QString &destination)
{
    return copyFixtureTree(ownComponent(QString::fromUtf8(relative)), destination);
}

} // namespace mivolk::test
