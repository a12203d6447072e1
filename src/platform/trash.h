#pragma once

#include <QtCore/QString>

#include <expected>

namespace mivolk {

// The desktop's Trash. Removal and replacement of components go here, never to a plain delete.
class Trash {
public:
    virtual ~Trash() = default;

    // Moves the item at path to the Trash. A symbolic link goes as the link itself, never its target.
    // The error is a readable reason.
    virtual std::expected<void, QString> moveToTrash(const QString &path) = 0;
    // The same for an item that sits under a temporary name (a version swapped out of originalPath): the Trash lists
    // it, and restores it, as originalPath. Where that cannot be done it goes as itself.
    virtual std::expected<void, QString> moveToTrash(const QString &path, const QString &originalPath)
    {
        Q_UNUSED(originalPath);
        return moveToTrash(path);
    }
};

} // namespace mivolk
