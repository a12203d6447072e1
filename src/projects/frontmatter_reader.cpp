/*
 * Reads a component file's head from a file descriptor in doubling chunks and decodes it as UTF-8.
 * After each chunk it checks whether the text could still open a front-matter block, and whether
 * FrontmatterParser already finds a closed one. It stops at the first result that settles the
 * question: a parsed block, text that cannot open a block, end of file, or the byte cap, which is
 * logged. apply then copies a parsed block into a component's name and metadata map.
 */
#include "projects/frontmatter_reader.h"

#include "base/app_logger.h"

#include <QtCore/QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace mivolk {

namespace {

// True while the text read so far may still open a block: only a byte-order mark and white space before "---".
bool mayOpenBlock(const QString &text)
{
    // A leading byte-order mark is skipped, then white space; the rest is compared only as far as
    // it goes, so "  --" still may open a block, "-x" may not, and empty text may.
    qsizetype i = 0;
    if (!text.isEmpty() && text.front() == QChar(0xFEFF)) {
        ++i;
    }
    while (i < text.size() && text.at(i).isSpace()) {
        ++i;
    }
    const QStringView rest = QStringView(text).mid(i);
    const qsizetype n = std::min<qsizetype>(rest.size(), 3);
    return rest.left(n) == QStringView(u"---").left(n);
}

} // namespace

std::expected<std::optional<FrontmatterMetadata>, FrontmatterReader::Error>
FrontmatterReader::read(int fd, const QString &pathForLog, qsizetype cap)
{
    // The decoder keeps state between calls, so a multi-byte character split across two reads is
    // completed by the next chunk rather than reported as an error.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text;
    QByteArray chunk;
    qsizetype total = 0;
    qsizetype chunkSize = kFirstRead;
    while (true) {
        // With the default cap the reads are 4096, 8192, 16384, 32768, 65536 and 131072 bytes,
        // then only the 4096 left to reach 262144.
        chunk.resize(std::min(chunkSize, cap - total));
        ssize_t got = 0;
        do {
            got = ::read(fd, chunk.data(), static_cast<size_t>(chunk.size()));
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            return std::unexpected(Error::unreadable);
        }
        total += got;
        const bool atEnd = got == 0;
        text.append(decoder(QByteArrayView(chunk.constData(), got)));
        if (decoder.hasError()) {
            return std::unexpected(Error::notUtf8);
        }
        // Checked before parsing, so a file without front matter costs one read.
        if (!mayOpenBlock(text)) {
            return std::nullopt;
        }
        // A block closed within the head is the block of the whole file: its fields come from inside it alone.
        if (auto metadata = FrontmatterParser::parse(text)) {
            return metadata;
        }
        if (atEnd) {
            return std::nullopt;
        }
        if (total >= cap) {
            qCWarning(AppLogger::logger(QStringLiteral("ToolScanner"))).noquote()
                << QStringLiteral("⚠️ Front matter of %1 does not close within %2 bytes; read as not closed")
                       .arg(pathForLog)
                       .arg(cap);
            return std::nullopt;
        }
        chunkSize *= 2;
    }
}

// QMap::insert replaces any value already held under "description" or "icon"; an empty name leaves
// the existing one in place.
void FrontmatterReader::apply(const FrontmatterMetadata &block, QString &name, QMap<QString, QString> &metadata)
{
    if (block.name && !block.name->isEmpty()) {
        name = *block.name;
    }
    if (block.description) {
        metadata.insert(QStringLiteral("description"), *block.description);
    }
    if (block.icon) {
        metadata.insert(QStringLiteral("icon"), *block.icon);
    }
}

} // namespace mivolk
