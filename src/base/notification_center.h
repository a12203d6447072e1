#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

namespace mivolk {

// Named notifications between loosely coupled parts (windows and their views): post(name, userInfo) emits
// posted() to everyone listening. Delivery is direct on the posting thread, as Qt signals are.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void post(const QString &name, const QVariantMap &userInfo = {}) { Q_EMIT posted(name, userInfo); }

Q_SIGNALS:
    void posted(const QString &name, const QVariantMap &userInfo);
};

} // namespace mivolk
