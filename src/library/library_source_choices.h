#pragma once

#include "library/library_source_action.h"
#include "projects/library_management_model.h"
#include "projects/provider_target_paths.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <optional>
#include <utility>

namespace mivolk {

// One selectable row of the source picker: a source of the entry with the action it allows and the texts shown.
struct LibrarySourceActionChoice {
    QUuid id; // new for every choice built
    LibrarySourceAction action = LibrarySourceAction::moveToProject;
    QUuid sourceID;
    QString displayLabel;       // "Move to Project" or "Copy to Project"
    QString sourceDisplayLabel; // the source's displayLabel()
    QString projectDisplayName;
    QString sourcePath;
    QString sourceBasename;
    bool isDisabled = false; // the source is missing

    bool operator==(const LibrarySourceActionChoice &) const = default;
};

// The choices of one entry, built once and kept, so that a remembered choice is found again: one per source that a
// project can take (its provider has path rules placing its category and name), in source order; a global-intake
// source is moved, a project source copied; a missing source gives a disabled choice.
class LibrarySourceActionPickerViewModel {
public:
    explicit LibrarySourceActionPickerViewModel(LibraryManagementItem item,
                                                const ProviderTargetPaths &paths = ProviderTargetPaths());

    const LibraryManagementItem &item() const { return m_item; }
    const QList<LibrarySourceActionChoice> &choices() const { return m_choices; }

private:
    LibraryManagementItem m_item;
    QList<LibrarySourceActionChoice> m_choices;
};

// The source picker's state: the choices, the one marked, and what "Continue" hands back.
class LibrarySourcePickerModel {
public:
    explicit LibrarySourcePickerModel(LibraryManagementItem item,
                                      const ProviderTargetPaths &paths = ProviderTargetPaths());

    const LibraryManagementItem &item() const { return m_viewModel.item(); }
    const QList<LibrarySourceActionChoice> &choices() const { return m_viewModel.choices(); }
    // "Select source for "<normalised name>"".
    QString subtitle() const;

    // Marks an enabled choice (replacing the mark); a disabled or unknown one changes nothing. Whether it changed.
    bool select(const QUuid &choiceId);
    const std::optional<LibrarySourceActionChoice> &selectedChoice() const { return m_selected; }
    bool canContinue() const { return m_selected.has_value(); }
    // The entry's own source for the marked choice and its action; none when nothing is marked or no source matches.
    std::optional<std::pair<LibraryManagementSource, LibrarySourceAction>> continueChoice() const;

private:
    LibrarySourceActionPickerViewModel m_viewModel;
    std::optional<LibrarySourceActionChoice> m_selected;
};

} // namespace mivolk
