#pragma once

#include "config/tool_model.h"

#include <QtCore/QString>

#include <optional>

namespace mivolk {

// A launcher query of the form "lib [category] [words...]".
struct GlobalLibraryQuery {
    QString searchText; // the remaining words joined by single spaces; case as typed; may be empty
    std::optional<ToolCategory> category;

    bool operator==(const GlobalLibraryQuery &) const = default;
};

struct GlobalLibraryQueryParser {
    // Absent unless the first word, lower-cased, is exactly "lib".
    static std::optional<GlobalLibraryQuery> parse(const QString &query);
};

} // namespace mivolk
