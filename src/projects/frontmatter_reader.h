#pragma once

#include "projects/frontmatter_parser.h"

#include <QtCore/QMap>
#include <QtCore/QString>

#include <expected>
#include <optional>

namespace mivolk {

// Reads a component file only as far as its front matter goes, instead of the whole file: the head is read in
// growing chunks and parsed until a closed block is found, the text shows no block, the file ends, or the cap is
// reached (a block still open at the cap is read as not closed, and noted in the log). The text must be UTF-8 as far as
// it is read.
struct FrontmatterReader {
    static constexpr qsizetype kReadCap = 256 * 1024;
    // The first read; most front matter closes within it.
    static constexpr qsizetype kFirstRead = 4096;

    enum class Error { unreadable, notUtf8 };

    // From an open file descriptor (left open); nullopt when the file has no closed block.
    static std::expected<std::optional<FrontmatterMetadata>, Error> read(int fd, const QString &pathForLog,
                                                                         qsizetype cap = kReadCap);

    // What a component takes from its front matter: a non-empty name replaces the one it had, a description and an
    // icon go into its metadata under "description" and "icon".
    static void apply(const FrontmatterMetadata &block, QString &name, QMap<QString, QString> &metadata);
};

} // namespace mivolk
