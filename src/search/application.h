#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QHashFunctions>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariant>

#include <optional>

namespace mivolk {

// One installed application as the application index records it. Equal, and hashed, by bundle identifier alone
// (here the desktop-file id).
struct Application {
    QString id;
    QString name;
    QString displayName;
    QUrl url; // the desktop file
    QString bundleIdentifier;
    QDateTime lastModified;
    std::optional<QString> description;
    QStringList keywords;
    QVariant icon; // filled in later by the index; empty until then

    bool operator==(const Application &other) const { return bundleIdentifier == other.bundleIdentifier; }
};

inline size_t qHash(const Application &application, size_t seed = 0) noexcept
{
    return qHash(application.bundleIdentifier, seed);
}

} // namespace mivolk
