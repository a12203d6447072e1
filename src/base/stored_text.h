#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <optional>

namespace mivolk {

// How dates and ids are written in the application's files, so that every file reads the others' forms.

// ISO 8601 internet date-time in whole seconds, written in UTC with "Z".
QString formatStoredDate(const QDateTime &date);
// Whole seconds and "Z" or a numeric offset; a fraction or any other form gives nothing. The answer is in UTC.
std::optional<QDateTime> parseStoredDate(const QString &text);

// Upper case, without braces: "6F9619FF-8B86-D011-B42D-00C04FC964FF".
QString uuidText(const QUuid &id);
QString newUuidText();

} // namespace mivolk
