#pragma once

#include "config/tool_model.h"

#include <QtCore/QString>

#include <optional>
#include <span>

namespace mivolk {

// A file name (lower case) that marks a component's entry file, and what it says of the component.
struct ComponentEntryFileName {
    const char *name;
    ToolCategory category;
    // At a folder's top level, in any letter case, it makes the folder one component: the install keeps the folder
    // whole and never splits it as a collection.
    bool makesFolderOneComponent;
    // A component fetched as this one file is named after the folder that holds it.
    bool takesFolderName;
};

// Every entry-file name, grouped by category. The first name of a category that makes a folder one component is the
// file a scanner reads in that category's folders.
std::span<const ComponentEntryFileName> componentEntryFileNames();

// The file a scanner reads in a component folder of the category: "skill.md", "agent.json", "workflow.md"; none for
// command and rule.
std::optional<QString> componentFolderEntryFile(ToolCategory category);

// An entry-file name with its stem upper-cased ("SKILL.md"): the other spelling the scanners try.
QString upperCasedStem(const QString &entryFile);

// Whether a file of this name, in any letter case, at a folder's top level makes the folder one component.
bool makesFolderOneComponent(const QString &fileName);

} // namespace mivolk
