#pragma once

#include "platform/qt_trash.h"
#include "projects/project.h"
#include "projects/project_component_scanner.h"

#include "support/temp_home.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace mivolk::test {

// A registered project at root (made unless told otherwise); canonical path and root are the same.
inline Project bulkProject(const QString &root, const QString &name, bool create = true)
{
    Project project;
    project.id = QUuid::createUuid();
    project.displayName = name;
    project.rootPath = root;
    project.canonicalPath = root;
    project.createdAt = project.updatedAt = QDateTime::currentDateTimeUtc();
    if (create) {
        QDir().mkpath(root);
    }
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

inline QStringList trashedNames(const TempHome &home)
{
    return QDir(home.dataHome() + QStringLiteral("/Trash/files"))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace mivolk::test
