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
};

} // namespace mivolk
