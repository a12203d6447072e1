/*
 * Converts projects to and from their stored JSON object, names registry errors and statuses, and
 * decides which paths fall under known global provider roots. fromJson reads each field through
 * FieldReader, which keeps only the first failure as a quoted key plus a reason. A broken entry
 * therefore yields a single message, while the remaining fields are still read with defaults.
 * toJson writes the optional fields only when they are set.
 */
#include "projects/project.h"

#include "base/path_utils.h"
#include "base/stored_text.h"
#include "projects/project_paths.h"

#include <QtCore/QDir>
#include <QtCore/QJsonValue>
#include <QtCore/QRegularExpression>

namespace mivolk {

namespace {

// The stored key names, shared by toJson and fromJson so both sides spell them the same way.
const QString kId = QStringLiteral("id");
const QString kDisplayName = QStringLiteral("displayName");
const QString kRootPath = QStringLiteral("rootPath");
const QString kCanonicalPath = QStringLiteral("canonicalPath");
const QString kCreatedAt = QStringLiteral("createdAt");
const QString kUpdatedAt = QStringLiteral("updatedAt");
const QString kStatus = QStringLiteral("status");
const QString kIsWorktree = QStringLiteral("isWorktree");
const QString kParentId = QStringLiteral("parentId");
const QString kIsPinned = QStringLiteral("isPinned");
const QString kIsExpanded = QStringLiteral("isExpanded");

std::optional<QUuid> uuidFromText(const QString &text)
{
    // Only the bare hyphenated form passes, so braced or unhyphenated text is rejected before
    // QUuid parses it.
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!pattern.match(text).hasMatch()) {
        return std::nullopt;
    }
    return QUuid::fromString(text);
}

// Reading an object field by field; the first failure is kept as the reason.
class FieldReader {
public:
    // Holds the object by reference, so the reader must not outlive it.
    explicit FieldReader(const QJsonObject &object) : m_object(object) {}

    QString requiredString(const QString &key)
    {
        const QJsonValue value = m_object.value(key);
        if (!value.isString()) {
            // A missing key and a key of another type are told apart: "\"rootPath\" missing"
            // versus "\"rootPath\" not a string".
            fail(key, value.isUndefined() ? "missing" : "not a string");
            return {};
        }
        return value.toString();
    }

    // A missing or malformed id leaves the null QUuid, with the failure recorded.
    QUuid requiredUuid(const QString &key) { return parsed(key, requiredString(key), uuidFromText).value_or(QUuid()); }

    QDateTime requiredDate(const QString &key)
    {
        return parsed(key, requiredString(key), parseStoredDate).value_or(QDateTime());
    }

    // Absent and null count alike.
    std::optional<QJsonValue> optionalValue(const QString &key) const
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull()) {
            return std::nullopt;
        }
        return value;
    }

    std::optional<bool> optionalBool(const QString &key)
    {
        const std::optional<QJsonValue> value = optionalValue(key);
        if (!value) {
            return std::nullopt;
        }
        if (!value->isBool()) {
            fail(key, "not a boolean");
            return std::nullopt;
        }
        return value->toBool();
    }

    template <typename Parse>
    auto optionalParsed(const QString &key, Parse parse) -> decltype(parse(QString()))
    {
        const std::optional<QJsonValue> value = optionalValue(key);
        if (!value) {
            return std::nullopt;
        }
        if (!value->isString()) {
            fail(key, "not a string");
            return std::nullopt;
        }
        auto result = parse(value->toString());
        if (!result) {
            fail(key, "malformed");
        }
        return result;
    }

    const QString &error() const { return m_error; }

private:
    template <typename Parse>
    auto parsed(const QString &key, const QString &text, Parse parse) -> decltype(parse(QString()))
    {
        // Once any field has failed, parsing is skipped; this also avoids parsing the empty text
        // that a failed requiredString returns.
        if (!m_error.isEmpty()) {
            return std::nullopt;
        }
        auto result = parse(text);
        if (!result) {
            fail(key, "malformed");
        }
        return result;
    }

    void fail(const QString &key, const char *why)
    {
        // Only the first failure is kept: with both id and createdAt broken, the error names id,
        // because it is read first.
        if (m_error.isEmpty()) {
            m_error = QStringLiteral("\"%1\" %2").arg(key, QLatin1String(why));
        }
    }

    const QJsonObject &m_object;
    QString m_error;
};

} // namespace

QString toString(ProjectStatus status)
{
    // Every status other than valid is written as "missing".
    return status == ProjectStatus::valid ? QStringLiteral("valid") : QStringLiteral("missing");
}

std::optional<ProjectStatus> projectStatusFromString(const QString &raw)
{
    // The match is case-sensitive, so "Valid" is not recognised and the status field is reported
    // as malformed.
    if (raw == QLatin1String("valid")) {
        return ProjectStatus::valid;
    }
    if (raw == QLatin1String("missing")) {
        return ProjectStatus::missing;
    }
    return std::nullopt;
}

QString errorDescription(ProjectRegistryError error)
{
    switch (error) {
    case ProjectRegistryError::folderNotExists:
        return QStringLiteral("The specified folder does not exist");
    case ProjectRegistryError::duplicateCanonicalPath:
        return QStringLiteral("A project with this path already exists in the registry");
    case ProjectRegistryError::globalProviderRootBlocked:
        return QStringLiteral("Cannot add projects from global provider roots (e.g., ~/.claude)");
    case ProjectRegistryError::projectNotFound:
        return QStringLiteral("Project not found in registry");
    case ProjectRegistryError::invalidDisplayName:
        return QStringLiteral("Display name cannot be empty");
    case ProjectRegistryError::readFailed:
        return QStringLiteral("The project registry could not be read");
    case ProjectRegistryError::saveFailed:
        return QStringLiteral("The project registry could not be saved");
    }
    return {};
}

Project Project::newEntry(const QString &rootPath, const QString &canonicalPath, const QDateTime &now)
{
    Project project;
    // A fresh random id, the folder's last path component as the name, and the same moment for
    // both dates.
    project.id = QUuid::createUuid();
    project.displayName = lastPathComponent(rootPath);
    project.rootPath = rootPath;
    project.canonicalPath = canonicalPath;
    project.createdAt = now;
    project.updatedAt = now;
    return project;
}

QJsonObject Project::toJson() const
{
    QJsonObject object{
        {kId, uuidText(id)},
        {kDisplayName, displayName},
        {kRootPath, rootPath},
        {kCanonicalPath, canonicalPath},
        {kCreatedAt, formatStoredDate(createdAt)},
        {kUpdatedAt, formatStoredDate(updatedAt)},
        {kStatus, toString(status)},
        {kIsWorktree, isWorktree},
    };
    // Unset optional fields are left out rather than written as null; fromJson treats absent and
    // null alike.
    if (parentId) {
        object.insert(kParentId, uuidText(*parentId));
    }
    if (isPinned) {
        object.insert(kIsPinned, *isPinned);
    }
    if (isExpanded) {
        object.insert(kIsExpanded, *isExpanded);
    }
    return object;
}

std::expected<Project, QString> Project::fromJson(const QJsonObject &object)
{
    FieldReader reader(object);
    Project project;
    project.id = reader.requiredUuid(kId);
    project.displayName = reader.requiredString(kDisplayName);
    project.rootPath = reader.requiredString(kRootPath);
    project.canonicalPath = reader.requiredString(kCanonicalPath);
    project.createdAt = reader.requiredDate(kCreatedAt);
    project.updatedAt = reader.requiredDate(kUpdatedAt);
    // An absent status means valid and an absent isWorktree means false, so objects without these
    // keys still load.
    project.status = reader.optionalParsed(kStatus, projectStatusFromString).value_or(ProjectStatus::valid);
    project.isWorktree = reader.optionalBool(kIsWorktree).value_or(false);
    project.parentId = reader.optionalParsed(kParentId, uuidFromText);
    project.isPinned = reader.optionalBool(kIsPinned);
    project.isExpanded = reader.optionalBool(kIsExpanded);
    // Every field is read before the error is checked, and the first recorded failure is the one
    // returned.
    if (!reader.error().isEmpty()) {
        return std::unexpected(reader.error());
    }
    return project;
}

QStringList KnownGlobalProviderRoots::blockedPrefixes()
{
    // Built from the home folder on each call.
    const QString home = QDir::homePath();
    return {home + QStringLiteral("/.claude"), home + QStringLiteral("/.cache/claude")};
}

bool KnownGlobalProviderRoots::isBlocked(const QString &path)
{
    // A leading tilde is expanded, so "~/.claude/x" is compared as a path under home.
    const QString expanded = expandTilde(path);
    QStringList prefixes = blockedPrefixes();
    // Canonical project paths have their links resolved, so a home folder reached through a link (/home ->
    // /var/home) must be matched in its resolved form as well.
    if (const std::optional<QString> home = resolveSymlinks(QDir::homePath()); home && *home != QDir::homePath()) {
        prefixes << *home + QStringLiteral("/.claude") << *home + QStringLiteral("/.cache/claude");
    }
    for (const QString &prefix : prefixes) {
        // Matches the prefix itself or a path below it, never a sibling that merely starts the
        // same way: with home /home/u, "/home/u/.claude/skills" is blocked but "/home/u/.claudex"
        // is not.
        if (expanded == prefix || expanded.startsWith(prefix + QLatin1Char('/'))) {
            return true;
        }
    }
    return false;
}

} // namespace mivolk
