#pragma once

#include <QtCore/QString>

#include <optional>

namespace mivolk {

// Name, description and icon from the front matter of a markdown component file. A field is absent when its key is
// missing from the block or its value is empty.
struct FrontmatterMetadata {
    std::optional<QString> name;
    std::optional<QString> description; // markdown stripped, at most 120 user-perceived characters
    std::optional<QString> icon;

    bool operator==(const FrontmatterMetadata &) const = default;
};

// Reads the "---" delimited block at the head of a markdown text. Pure text: no file, no state, no failure.
struct FrontmatterParser {
    // Absent when the text has no (closed) front-matter block; an empty block gives a record with every field absent.
    static std::optional<FrontmatterMetadata> parse(const QString &text);
};

} // namespace mivolk
