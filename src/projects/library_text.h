#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

namespace mivolk {

// A component name folded for matching across places: diacritics dropped (canonical decomposition without its
// combining marks), then lower-cased. "Review", "review" and "Révièw" all give "review".
QString normalizeLibraryName(const QString &name);

// The form under which texts are ordered: canonically equivalent texts get the same key.
QString libraryOrderKey(const QString &text);

// Orders by Unicode code point (not UTF-16 unit, not locale collation): negative, zero or positive.
int compareCodePoints(QStringView a, QStringView b);

} // namespace mivolk
