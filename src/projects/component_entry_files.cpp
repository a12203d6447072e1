/*
 * Holds one fixed table of component entry-file names and answers lookups over it: the entry file
 * a category's folders are read by, the upper-cased-stem spelling, and whether a name makes its
 * folder one component.
 */
#include "projects/component_entry_files.h"

#include <algorithm>
#include <array>

namespace mivolk {

namespace {

using C = ToolCategory;

// Row order matters: componentFolderEntryFile takes the first row of a category whose
// makesFolderOneComponent is true, which gives skill.md, agent.json and workflow.md, and none for
// command and rule.
constexpr std::array<ComponentEntryFileName, 14> kEntryFileNames = {{
    {"skill.md", C::skill, true, true},
    {"agent.json", C::agent, true, true},
    {"agent.md", C::agent, true, false},
    {"agent.toml", C::agent, true, true},
    {"command.md", C::command, false, true},
    {"command.json", C::command, false, false},
    {"command.toml", C::command, false, false},
    {"workflow.md", C::workflow, true, true},
    {"workflow.json", C::workflow, false, false},
    {"workflow.toml", C::workflow, false, false},
    {"rule.md", C::rule, false, true},
    {"rules.md", C::rule, false, true},
    {"rule.json", C::rule, false, false},
    {"rules.toml", C::rule, false, false},
}};

} // namespace

std::span<const ComponentEntryFileName> componentEntryFileNames()
{
    return kEntryFileNames;
}

std::optional<QString> componentFolderEntryFile(ToolCategory category)
{
    const auto found = std::find_if(kEntryFileNames.begin(), kEntryFileNames.end(), [&](const auto &entry) {
        return entry.category == category && entry.makesFolderOneComponent;
    });
    if (found == kEntryFileNames.end()) {
        return std::nullopt;
    }
    return QString::fromLatin1(found->name);
}

QString upperCasedStem(const QString &entryFile)
{
    const qsizetype dot = entryFile.lastIndexOf(QLatin1Char('.'));
    // Only the part before the last dot is upper-cased: "agent.json" gives "AGENT.json", and a
    // name with no dot is upper-cased whole.
    return dot < 0 ? entryFile.toUpper() : entryFile.left(dot).toUpper() + entryFile.mid(dot);
}

bool makesFolderOneComponent(const QString &fileName)
{
    // The table's names are lower case, so lowering the name first makes "Skill.MD" match
    // "skill.md".
    const QString lower = fileName.toLower();
    return std::any_of(kEntryFileNames.begin(), kEntryFileNames.end(), [&](const auto &entry) {
        return entry.makesFolderOneComponent && lower == QLatin1String(entry.name);
    });
}

} // namespace mivolk
