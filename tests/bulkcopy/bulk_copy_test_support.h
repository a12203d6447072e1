#pragma once

#include "projects/component_test_support.h"
#include "projects/project_component_scanner.h"

namespace mivolk::test {

// A project value at root that nothing on disk backs, for the tests that read no files.
inline Project projectValue(const QString &root, const QString &name)
{
    Project project;
    project.id = QUuid::createUuid();
    project.displayName = name;
    project.rootPath = project.canonicalPath = root;
    return project;
}

// A component value as a scan reports it, for the tests that need no files.
inline ProjectComponent component(const QString &name, ToolCategory category, const QString &path,
                                  const QString &providerId = QStringLiteral("claude"))
{
    return ProjectComponent{QUuid::createUuid(), name, category, path, providerId, {}};
}

// A skill folder with its entry file, front matter naming it (its folder name when no name is given).
inline bool writeSkill(const QString &root, const QString &folder, const QString &name = {},
                       const QByteArray &body = "body", const QString &providerFolder = QStringLiteral(".claude"))
{
    const QString shown = name.isEmpty() ? folder : name;
    return writeFile(root + u'/' + providerFolder + QStringLiteral("/skills/") + folder + QStringLiteral("/SKILL.md"),
                     "---\nname: " + shown.toUtf8() + "\n---\n" + body);
}

// A markdown component file of a file-shaped category ("agents", "commands", "rules").
inline bool writeMarkdown(const QString &root, const QString &categoryFolder, const QString &fileName,
                          const QByteArray &body = "body", const QString &providerFolder = QStringLiteral(".claude"))
{
    return writeFile(root + u'/' + providerFolder + u'/' + categoryFolder + u'/' + fileName, body);
}

// The entry file's text of a claude skill in a project.
inline QByteArray skillText(const QString &root, const QString &folder)
{
    return readFile(root + QStringLiteral("/.claude/skills/") + folder + QStringLiteral("/SKILL.md"));
}

} // namespace mivolk::test
