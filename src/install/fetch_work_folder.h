#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <expected>
#include <functional>

#include <sys/stat.h>

namespace mivolk {

// The folder one folder fetch works in: the downloaded archive and what it unpacks to. It lies in the temp folder
// under a name a later start knows ("mivolk-fetch-<UUID>") and is locked for as long as its fetch runs; the lock goes
// with the process however it ends, so a folder no one holds is one a fetch left behind.
class FetchWorkFolder {
public:
    // Where work folders are made and swept when no other folder is given: the temp folder.
    static QString defaultRoot();

    // Makes and locks a new work folder in root, making root when it is missing; the errno of the failure otherwise.
    static std::expected<FetchWorkFolder, int> create(const QString &root);

    FetchWorkFolder(FetchWorkFolder &&other) noexcept;
    FetchWorkFolder &operator=(FetchWorkFolder &&) = delete;
    FetchWorkFolder(const FetchWorkFolder &) = delete;
    FetchWorkFolder &operator=(const FetchWorkFolder &) = delete;
    // Removes the folder with everything in it, then lets go of it.
    ~FetchWorkFolder();

    const QString &path() const { return m_path; }

private:
    FetchWorkFolder(QString path, int lock);

    QString m_path;
    int m_lock = -1;
};

// Removes the tree at path, as far as its owner may: files and links (never followed) and folders, including folders
// an archive left without write or search permission for their owner. Names are taken as bytes, whatever they are.
void removeUnpackedTree(const QString &path);

// An entry met by walkUnpackedTree: its path as bytes, what lstat() says of it, and the errno of reading it (its
// lstat(), or listing it when it is a folder); 0 when it was read.
struct UnpackedEntry {
    QByteArray path;
    struct stat status {};
    int error = 0;
};

// Visits every entry below folder, depth first, a folder before what it holds, each folder's entries in the order it
// lists them; links are never followed. Names are bytes, whatever they are, so no name is passed over (one that is
// not UTF-8 included, which QDir leaves out); none when folder cannot be listed. visit returns false to end the walk.
void walkUnpackedTree(const QByteArray &folder, const std::function<bool(const UnpackedEntry &)> &visit);

// A name as bytes, readable in a message: its UTF-8 as text, each byte that is not part of UTF-8 as "\xNN".
QString readableName(QByteArrayView name);

// Whether a name as bytes reads back the same through QString, as every path the install carries must.
bool isCarriedName(QByteArrayView name);

// Removes from root the work folders that fetches of ended runs left: named as above, this user's, modified before
// `before` (so none is taken between its making and its locking), and held by no running fetch, this process's
// included. A start passes a moment just before it began. Each one removed is logged; returns their paths.
QStringList sweepLeftoverFetchFolders(const QString &root, const QDateTime &before);

} // namespace mivolk
