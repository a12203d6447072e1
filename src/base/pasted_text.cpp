/*
 * Copies the text, then removes every UTF-16 unit below 0x20 and DEL.
 */
#include "base/pasted_text.h"

namespace mivolk {

QString withoutControlCharacters(const QString &text)
{
    QString clean = text;
    clean.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
    return clean;
}

} // namespace mivolk
