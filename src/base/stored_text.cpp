/*
 * Writes dates as whole-second UTC text and reads them back strictly, and writes ids as upper-case
 * text without braces.
 */
#include "base/stored_text.h"

#include <QtCore/QRegularExpression>

namespace mivolk {

QString formatStoredDate(const QDateTime &date)
{
    // Milliseconds are dropped: 14:30:05.900 at +02:00 is written as 12:30:05Z.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

std::optional<QDateTime> parseStoredDate(const QString &text)
{
    // Qt's ISO parser alone would also take fractions and dates without a zone.
    static const QRegularExpression form(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2})$)"));
    // The pattern checks only the form; Qt then rejects impossible values such as month 13.
    if (!form.match(text).hasMatch()) {
        return std::nullopt;
    }
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid()) {
        return std::nullopt;
    }
    return date.toUTC();
}

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString newUuidText()
{
    return uuidText(QUuid::createUuid());
}

} // namespace mivolk
