/*
 * Folds and orders component names: normalizeLibraryName is for matching, and libraryOrderKey and
 * compareCodePoints are for sorting. ASCII texts skip normalization, which would leave them
 * unchanged anyway.
 */
#include "projects/library_text.h"

#include <QtCore/QList>

#include <algorithm>

namespace mivolk {

namespace {

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// UTF-16 units order like code points except that surrogates (U+D800..DFFF) must sort after U+E000..FFFF.
char16_t codePointOrder(char16_t unit)
{
    // Shifts E000..FFFF down into D800..F7FF and surrogates up into F800..FFFF. For example,
    // 0xE000 becomes 0xD800 and 0xD800 becomes 0xF800, so any surrogate sorts above U+FFFF.
    if (unit >= 0xE000) {
        return unit - 0x800;
    }
    if (unit >= 0xD800) {
        return unit + 0x2000;
    }
    return unit;
}

} // namespace

QString normalizeLibraryName(const QString &name)
{
    if (isAscii(name)) {
        return name.toLower();
    }
    const QString decomposed = name.normalized(QString::NormalizationForm_D);
    QString stripped;
    stripped.reserve(decomposed.size());
    // Marks are dropped per code point rather than per UTF-16 unit, so characters outside the BMP
    // stay whole.
    for (const char32_t codePoint : decomposed.toUcs4()) {
        if (!QChar::isMark(codePoint)) {
            stripped.append(QString::fromUcs4(&codePoint, 1));
        }
    }
    return stripped.toLower().normalized(QString::NormalizationForm_C);
}

QString libraryOrderKey(const QString &text)
{
    return isAscii(text) ? text : text.normalized(QString::NormalizationForm_C);
}

int compareCodePoints(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t left = a[i].unicode();
        const char16_t right = b[i].unicode();
        if (left != right) {
            return codePointOrder(left) < codePointOrder(right) ? -1 : 1;
        }
    }
    // When the common prefix is equal, the shorter text comes first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace mivolk
