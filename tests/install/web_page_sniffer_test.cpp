/*
 * Checks that WebPageSniffer::isWebPage, given std::nullopt as its first argument, tells a web
 * page from other text by the body's start alone. Byte order marks, comments, declarations and
 * HTML white space come before the first tag, and that tag decides only when its whole name
 * matches a page tag. Nothing past kSniffedBytes counts.
 */
#include "install/web_page_sniffer.h"

#include <QtCore/QByteArray>
#include <QtCore/QStringEncoder>

#include <gtest/gtest.h>

namespace mivolk {
namespace {

// Encodes with a leading byte order mark, so cases can open with UTF-16 or UTF-32 marks that a
// byte literal would have to spell out.
QByteArray withBom(const QString &text, QStringConverter::Encoding encoding)
{
    return QStringEncoder(encoding, QStringConverter::Flag::WriteBom).encode(text);
}

// The finer points of reading a body's start; the install flow's own table holds the media types and the usual
// pages and components.
TEST(WebPageSnifferTest, TheFirstTagAfterCommentsAndDeclarationsDecides)
{
    // The comment's filler alone is kSniffedBytes long, so "-->" and the tag after it fall outside
    // the sniffed start.
    const QByteArray longComment = "<!--" + QByteArray(WebPageSniffer::kSniffedBytes, 'x') + "-->";
    const struct {
        const char *label;
        QByteArray body;
        bool isWebPage;
    } cases[] = {
        {"utf-32 be", withBom(QStringLiteral(" <html>"), QStringConverter::Utf32BE), true},
        {"utf-16 be text naming html later", withBom(QStringLiteral("# Page\n<html>"), QStringConverter::Utf16BE),
         false},
        {"utf-8 bom, comment, html white space", "\xEF\xBB\xBF<!-- x -->\r\n\f<Body class=x>", true},
        {"stylesheet declaration before xhtml", "<?xml version=\"1.0\"?><?xml-stylesheet href=\"a.css\"?><html/>",
         true},
        {"tag at the very end", "<!-- x --><html", true},
        {"comment naming html, then markdown", "<!-- <html> -->\n# Page\n", false},
        {"unterminated declaration", "<?xml version=\"1.0\"\n<html>", false},
        {"header is no head", "<header>Title</header>", false},
        {"bodyguard is no body", "<bodyguard>", false},
        {"another doctype", "<!DOCTYPE svg>", false},
        {"empty", "", false},
        {"page after a comment within the sniffed start", "<!--" + QByteArray(1000, 'x') + "--><html>", true},
        {"comment past the sniffed start", longComment + "<html>", false},
    };
    for (const auto &c : cases) {
        // The label is streamed so that a failure names its case.
        EXPECT_EQ(WebPageSniffer::isWebPage(std::nullopt, c.body), c.isWebPage) << c.label;
    }
}

} // namespace
} // namespace mivolk
