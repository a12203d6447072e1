#include "install/web_page_sniffer.h"

#include <QtCore/QStringConverter>
#include <QtCore/QStringDecoder>

#include <algorithm>

namespace mivolk {

namespace {

// The body's start as text. A byte order mark names UTF-8, UTF-16 or UTF-32 and is dropped; without one each byte
// stands for itself, which leaves the ASCII of UTF-8 and its kin where it was.
QString sniffedText(QByteArrayView body)
{
    const QByteArrayView start = body.first(std::min(body.size(), WebPageSniffer::kSniffedBytes));
    if (const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(start)) {
        return QStringDecoder(*encoding).decode(start);
    }
    return QString::fromLatin1(start);
}

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// What stands after the white space, comments and XML declarations a page may open with; empty when one of them
// never ends, as no tag can be seen then.
QStringView afterPrologue(QStringView text)
{
    for (;;) {
        while (!text.isEmpty() && isSpace(text.front())) {
            text = text.sliced(1);
        }
        QStringView opening = u"<!--";
        QStringView closing = u"-->";
        if (text.startsWith(u"<?xml", Qt::CaseInsensitive)) {
            opening = u"<?xml";
            closing = u"?>";
        } else if (!text.startsWith(opening)) {
            return text;
        }
        const qsizetype end = text.indexOf(closing, opening.size());
        if (end < 0) {
            return {};
        }
        text = text.sliced(end + closing.size());
    }
}

// Whether the text opens with the tag, in any letter case, ended by white space, '>', '/' or the text's end.
bool opensWith(QStringView text, QStringView tag)
{
    if (!text.startsWith(tag, Qt::CaseInsensitive)) {
        return false;
    }
    if (text.size() == tag.size()) {
        return true;
    }
    const QChar next = text.at(tag.size());
    return isSpace(next) || next == u'>' || next == u'/';
}

} // namespace

bool WebPageSniffer::isWebPage(const std::optional<QString> &mimeType, QByteArrayView body)
{
    if (mimeType == u"text/html" || mimeType == u"application/xhtml+xml") {
        return true;
    }
    const QString text = sniffedText(body);
    const QStringView first = afterPrologue(text);
    return std::ranges::any_of(std::initializer_list<QStringView>{u"<!doctype html", u"<html", u"<head", u"<body"},
                               [first](QStringView tag) { return opensWith(first, tag); });
}

} // namespace mivolk
