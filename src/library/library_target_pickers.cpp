/*
 * Builds the three fixed target-picker configurations from a library entry or one of its sources.
 * Each fills the multi-project picker's inputs (title, quoted subtitle, verb, excluded source
 * paths) and sets the target-path toggle from the provider id. Whole-entry moves and copies share
 * one builder.
 */
#include "library/library_target_pickers.h"

namespace mivolk {

namespace {

const QString kMoveTitle = QStringLiteral("Move to Project");
const QString kCopyTitle = QStringLiteral("Copy to Project");

QString quoted(const QString &text)
{
    // For the name skill this gives Select target for "skill", with the name wrapped in straight
    // double quotes.
    return QStringLiteral("Select target for \"") + text + QLatin1Char('"');
}

bool isAntigravity(const QString &providerId)
{
    return providerId == QLatin1String("antigravity");
}

LibraryTargetPickerConfig wholeEntry(const LibraryManagementItem &item, const QString &title, const QString &verb)
{
    QSet<QString> excluded;
    for (const LibraryManagementSource &source : item.sources) {
        excluded.insert(source.sourcePath);
    }
    // Every source path of the entry is excluded, move or copy alike, so no project holding any
    // copy of the entry is offered.
    return {{title, quoted(item.matchKey.normalizedName), verb, excluded}, isAntigravity(item.matchKey.providerID)};
}

} // namespace

LibraryTargetPickerConfig LibraryTargetPickerConfig::move(const LibraryManagementItem &item)
{
    return wholeEntry(item, kMoveTitle, QStringLiteral("Move"));
}

LibraryTargetPickerConfig LibraryTargetPickerConfig::copy(const LibraryManagementItem &item)
{
    return wholeEntry(item, kCopyTitle, QStringLiteral("Copy"));
}

LibraryTargetPickerConfig LibraryTargetPickerConfig::source(const LibraryManagementSource &source,
                                                            LibrarySourceAction action)
{
    const bool move = action == LibrarySourceAction::moveToProject;
    // A global-intake source has no project name: it says where it comes from all the same.
    const QString from =
        source.kind == LibraryManagementSourceKind::globalIntake ? QStringLiteral("Global") : source.projectDisplayName;
    // A move passes an empty exclusion set, so every project is offered; a copy excludes only the
    // source's own path. For a source with basename a.md in project Web, the subtitle reads Select
    // target for "a.md" from Web.
    return {{move ? kMoveTitle : kCopyTitle, quoted(source.sourceBasename) + QStringLiteral(" from ") + from,
             move ? QStringLiteral("Move") : QStringLiteral("Copy"),
             move ? QSet<QString>() : QSet<QString>{source.sourcePath}},
            isAntigravity(source.matchKey.providerID)};
}

} // namespace mivolk
