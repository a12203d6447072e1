/*
 * Builds the choices for acting on one source of a library entry and tracks which one the user
 * picked. The view model makes one choice per source that can be installed into a project: Move
 * for a global source, Copy for a project source. The picker model selects among these choices by
 * id and maps the selection back to the entry's source and its action.
 */
#include "library/library_source_choices.h"

namespace mivolk {

LibrarySourceActionPickerViewModel::LibrarySourceActionPickerViewModel(LibraryManagementItem item,
                                                                       const ProviderTargetPaths &paths)
    : m_item(std::move(item))
{
    for (const LibraryManagementSource &source : std::as_const(m_item.sources)) {
        if (!source.supportsProjectInstall(paths)) {
            continue;
        }
        const bool global = source.kind == LibraryManagementSourceKind::globalIntake;
        // A fresh id is made for each choice, so ids differ every time a view model is built. A
        // source marked missing still becomes a choice, flagged by the last value.
        m_choices.append({QUuid::createUuid(),
                          global ? LibrarySourceAction::moveToProject : LibrarySourceAction::copyToProject, source.id,
                          global ? QStringLiteral("Move to Project") : QStringLiteral("Copy to Project"),
                          source.displayLabel(), source.projectDisplayName, source.sourcePath, source.sourceBasename,
                          source.availability == LibraryManagementSourceAvailability::missing});
    }
}

LibrarySourcePickerModel::LibrarySourcePickerModel(LibraryManagementItem item, const ProviderTargetPaths &paths)
    : m_viewModel(std::move(item), paths)
{
}

QString LibrarySourcePickerModel::subtitle() const
{
    return QStringLiteral("Select source for \"") + item().matchKey.normalizedName + QLatin1Char('"');
}

bool LibrarySourcePickerModel::select(const QUuid &choiceId)
{
    for (const LibrarySourceActionChoice &choice : choices()) {
        if (choice.id == choiceId && !choice.isDisabled) {
            // Reselecting the current choice returns false to show nothing changed; an unknown or
            // disabled id also returns false and keeps the old selection.
            if (m_selected && m_selected->id == choiceId) {
                return false;
            }
            m_selected = choice;
            return true;
        }
    }
    return false;
}

std::optional<std::pair<LibraryManagementSource, LibrarySourceAction>> LibrarySourcePickerModel::continueChoice() const
{
    if (!m_selected) {
        return std::nullopt;
    }
    // The source is looked up again by id among the entry's sources, so the whole source is
    // returned rather than the choice's summary; none when no source has that id.
    for (const LibraryManagementSource &source : item().sources) {
        if (source.id == m_selected->sourceID) {
            return std::make_pair(source, m_selected->action);
        }
    }
    return std::nullopt;
}

} // namespace mivolk
