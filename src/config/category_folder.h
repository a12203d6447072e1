#pragma once

#include "config/tool_model.h"

namespace mivolk {

// The conventional folder of each category inside a provider's folder: "skills", "agents", "commands",
// "workflows", "rules".
inline QString categoryFolderName(ToolCategory category)
{
    return toString(category) + QLatin1Char('s');
}

} // namespace mivolk
