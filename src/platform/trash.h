#pragma once

#include <QtCore/QString>

#include <expected>

namespace mivolk {

// Where the Trash keeps an item it took, so that it can be put back (see Trash::putBack). Empty where the Trash
// cannot tell.
struct TrashedItem {
    QString path;     // the item in the Trash
    QString infoPath; // its entry
};

// The desktop's Trash. Removal and replacement of components go here, never to a plain delete.
class Trash {
public:
    virtual ~Trash() = default;

    // Moves the item at path to the Trash. A symbolic link goes as the link itself, never its target.
    // The error is a readable reason.
    virtual std::expected<void, QString> moveToTrash(const QString &path) = 0;
    // The same for an item that sits under a temporary name (a version swapped out of originalPath): the Trash lists
    // it, and restores it, as originalPath. Where that cannot be done it goes as itself. Tells where it went.
    virtual std::expected<TrashedItem, QString> moveToTrash(const QString &path, const QString &originalPath)
    {
        Q_UNUSED(originalPath);
        if (auto moved = moveToTrash(path); !moved) {
            return std::unexpected(moved.error());
        }
        return TrashedItem{};
    }
    // Takes an item this Trash took (see moveToTrash) back out to path, where nothing may be, and drops its entry. On
    // a failure the item stays in the Trash.
    virtual std::expected<void, QString> putBack(const TrashedItem &item, const QString &path)
    {
        Q_UNUSED(item);
        return std::unexpected(QStringLiteral("Cannot take ") + path + QStringLiteral(" back from the Trash"));
    }
};

} // namespace mivolk
