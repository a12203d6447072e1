/*
 * Holds the install picker's state: every resolved target wrapped with its selection state, the
 * set of selected ids, the conflicts with their decisions, the search text, and the cancelled and
 * confirmed flags. toggleTarget lets at most one target join each install location key: a toggle
 * inside an occupied location only deselects. updateTargets carries a selection over by location
 * rather than by id. Mutators emit a signal for the part they change, and recomputeGroupedTargets
 * rebuilds the shown groups after the target list or the search text changes. confirm,
 * attemptConfirm and resultForCaller turn this state into an InstallPickerResult.
 */
#include "install/install_picker_view_model.h"

#include <algorithm>

namespace mivolk {

namespace {

TargetSelectionState disabledState(const InstallTargetOption &option)
{
    // A disabled option that has no reason is shown as "unavailable".
    return TargetSelectionState::disabled(option.reason.value_or(QStringLiteral("unavailable")));
}

QSet<QString> locationsOf(const QList<PickableTarget> &targets)
{
    QSet<QString> keys;
    for (const PickableTarget &target : targets) {
        keys.insert(installLocationKey(target.option.targetKind));
    }
    return keys;
}

bool isTopLevelProject(const PickableTarget &target)
{
    return target.option.targetKind.isProject() && !target.option.targetKind.parentId;
}

} // namespace

InstallPickerViewModel::InstallPickerViewModel(InstallPickerSummary summary, const QList<InstallTargetOption> &targets,
                                               QObject *parent)
    : QObject(parent), m_summary(std::move(summary))
{
    m_allTargets.reserve(targets.size());
    for (const InstallTargetOption &option : targets) {
        // Enabled options start unselected and m_selectedTargetIDs starts empty, so nothing is
        // selected initially.
        m_allTargets.append(
            PickableTarget(option, option.isEnabled ? TargetSelectionState::unselected() : disabledState(option)));
    }
    recomputeGroupedTargets();
}

void InstallPickerViewModel::setSearchText(const QString &text)
{
    if (text != m_searchText) {
        m_searchText = text;
        Q_EMIT searchTextChanged();
    }
    // Regrouping runs even when the text is unchanged.
    recomputeGroupedTargets();
}

QList<PickableTarget> InstallPickerViewModel::enabledTargets() const
{
    QList<PickableTarget> enabled;
    std::ranges::copy_if(m_allTargets, std::back_inserter(enabled), &PickableTarget::isEnabled);
    return enabled;
}

QList<PickableTarget> InstallPickerViewModel::selectedTargets() const
{
    QList<PickableTarget> selected;
    // The order follows m_allTargets, not the order in which targets were selected.
    std::ranges::copy_if(m_allTargets, std::back_inserter(selected),
                         [this](const PickableTarget &target) { return m_selectedTargetIDs.contains(target.id); });
    return selected;
}

bool InstallPickerViewModel::hasAvailableTargets() const
{
    return std::ranges::any_of(m_allTargets, &PickableTarget::isEnabled);
}

QList<TargetConflictInfo> InstallPickerViewModel::unresolvedConflicts() const
{
    QList<TargetConflictInfo> unresolved;
    std::ranges::copy_if(m_conflictedTargets, std::back_inserter(unresolved),
                         [](const TargetConflictInfo &info) { return info.decision == ConflictDecision::skip; });
    return unresolved;
}

void InstallPickerViewModel::updateTargets(const QList<InstallTargetOption> &targets)
{
    // Taken from the old targets before they are replaced. A new option is selected when any
    // previously selected target shared its location key, so a re-resolved target with a new id
    // but the same project and parent stays selected.
    const QSet<QString> selectedLocations = locationsOf(selectedTargets());
    QSet<QUuid> newSelection;
    QList<PickableTarget> wrapped;
    wrapped.reserve(targets.size());
    for (const InstallTargetOption &option : targets) {
        if (!option.isEnabled) {
            wrapped.append(PickableTarget(option, disabledState(option)));
        } else if (selectedLocations.contains(installLocationKey(option.targetKind))) {
            newSelection.insert(option.id);
            wrapped.append(PickableTarget(option, TargetSelectionState::selected()));
        } else {
            wrapped.append(PickableTarget(option, TargetSelectionState::unselected()));
        }
    }
    // The whole lists are compared as well, so a changed option or state emits selectionChanged
    // even when the selected ids match.
    const bool selectionDiffers = newSelection != m_selectedTargetIDs || wrapped != m_allTargets;
    m_allTargets = std::move(wrapped);
    m_selectedTargetIDs = std::move(newSelection);
    if (selectionDiffers) {
        Q_EMIT selectionChanged();
    }
    // New targets void the old conflicts; clearConflicts emits conflictsChanged on every call.
    clearConflicts();
    recomputeGroupedTargets();
}

void InstallPickerViewModel::toggleTarget(const QUuid &id)
{
    const auto found = std::ranges::find(m_allTargets, id, &PickableTarget::id);
    if (found == m_allTargets.end() || !found->canSelect()) {
        return;
    }
    // A location already holding a selected target only ever deselects, so no second target joins it.
    if (locationsOf(selectedTargets()).contains(installLocationKey(found->option.targetKind))) {
        const bool wasSelected = m_selectedTargetIDs.remove(id);
        const PickableTarget replacement(found->option, TargetSelectionState::unselected());
        // Also counts as a change when the id was not in the set but the stored state was not
        // unselected.
        const bool changed = wasSelected || *found != replacement;
        *found = replacement;
        if (changed) {
            Q_EMIT selectionChanged();
        }
        return;
    }
    // Reached only when no selected target holds this location yet.
    m_selectedTargetIDs.insert(id);
    *found = PickableTarget(found->option, TargetSelectionState::selected());
    Q_EMIT selectionChanged();
}

void InstallPickerViewModel::selectAllEnabled()
{
    bool changed = false;
    for (PickableTarget &target : m_allTargets) {
        if (!target.canSelect()) {
            continue;
        }
        // Once changed is true, the remaining checks are skipped, but every selectable target is
        // still inserted and marked selected.
        changed = changed || !m_selectedTargetIDs.contains(target.id) ||
                  target.selectionState != TargetSelectionState::selected();
        m_selectedTargetIDs.insert(target.id);
        target = PickableTarget(target.option, TargetSelectionState::selected());
    }
    if (changed) {
        Q_EMIT selectionChanged();
    }
}

void InstallPickerViewModel::updateInstallName(const QString &name)
{
    // The same name emits nothing.
    if (m_summary.installName == name) {
        return;
    }
    m_summary.installName = name;
    Q_EMIT summaryChanged();
}

void InstallPickerViewModel::clearConflicts()
{
    m_conflictedTargets.clear();
    Q_EMIT conflictsChanged();
    if (!m_conflictsResolved) {
        m_conflictsResolved = true;
        Q_EMIT conflictsResolvedChanged();
    }
}

void InstallPickerViewModel::resolveConflict(const QUuid &targetID, ConflictDecision decision)
{
    const auto found = std::ranges::find_if(
        m_conflictedTargets, [&targetID](const TargetConflictInfo &info) { return info.targetOption.id == targetID; });
    if (found == m_conflictedTargets.end()) {
        return;
    }
    const TargetConflictInfo updated = found->with(decision);
    // Repeating a decision emits nothing, but the resolved flag is still rechecked below.
    if (updated != *found) {
        *found = updated;
        Q_EMIT conflictsChanged();
    }
    updateConflictResolvedState();
}

void InstallPickerViewModel::updateConflictResolvedState()
{
    const bool resolved = unresolvedConflicts().isEmpty();
    if (resolved != m_conflictsResolved) {
        m_conflictsResolved = resolved;
        Q_EMIT conflictsResolvedChanged();
    }
}

void InstallPickerViewModel::setFlags(bool cancelled, bool confirmed)
{
    if (cancelled != m_isCancelled) {
        m_isCancelled = cancelled;
        Q_EMIT isCancelledChanged();
    }
    if (confirmed != m_isConfirmed) {
        m_isConfirmed = confirmed;
        Q_EMIT isConfirmedChanged();
    }
}

void InstallPickerViewModel::cancel()
{
    setFlags(true, false);
}

QList<InstallTargetOption> InstallPickerViewModel::selectedOptions() const
{
    QList<InstallTargetOption> options;
    for (const PickableTarget &target : selectedTargets()) {
        options.append(target.option);
    }
    return options;
}

InstallPickerResult InstallPickerViewModel::confirm()
{
    // Either no enabled target or an empty selection gives noTargetsAvailable, and the flags are
    // left untouched.
    if (!hasAvailableTargets()) {
        return InstallPickerResult::noTargetsAvailable();
    }
    QList<InstallTargetOption> options = selectedOptions();
    if (options.isEmpty()) {
        return InstallPickerResult::noTargetsAvailable();
    }
    setFlags(false, true);
    return InstallPickerResult::confirmed(std::move(options), m_summary.installName);
}

InstallPickerResult InstallPickerViewModel::attemptConfirm()
{
    const QList<TargetConflictInfo> unresolved = unresolvedConflicts();
    // Unresolved conflicts are returned without touching the flags; otherwise the normal confirm
    // path runs.
    if (hasConflicts() && !unresolved.isEmpty()) {
        return InstallPickerResult::cancelledWithConflicts(unresolved);
    }
    return confirm();
}

InstallPickerResult InstallPickerViewModel::resultForCaller() const
{
    // Reads the state without changing any flag; cancellation wins over any selection.
    if (m_isCancelled) {
        return InstallPickerResult::cancelled();
    }
    QList<InstallTargetOption> options = selectedOptions();
    if (!hasAvailableTargets() || options.isEmpty()) {
        return InstallPickerResult::noTargetsAvailable();
    }
    return InstallPickerResult::confirmed(std::move(options), m_summary.installName);
}

void InstallPickerViewModel::recomputeGroupedTargets()
{
    // Matching is trimmed and case-insensitive: "  Web " matches "My web app".
    const QString query = m_searchText.trimmed().toLower();
    const auto shown = [&query](const PickableTarget &target) {
        return query.isEmpty() || target.name().toLower().contains(query);
    };

    QList<PickableTarget> global;
    QList<PickableTarget> projects;
    for (const PickableTarget &target : m_allTargets) {
        (target.option.targetKind.isProject() ? projects : global).append(target);
    }

    QList<TargetGroup> groups;
    const auto addGroup = [&groups](const QString &name, const QList<PickableTarget> &members) {
        if (!members.isEmpty()) {
            // A group's id and head are its first member and the rest are its children; an empty
            // list adds no group.
            groups.append({members.front().id, name, members.front(), members.mid(1)});
        }
    };

    QList<PickableTarget> shownGlobal;
    std::ranges::copy_if(global, std::back_inserter(shownGlobal), shown);
    addGroup(QStringLiteral("Global Intake"), shownGlobal);

    QSet<QUuid> topLevelIds;
    for (const PickableTarget &top : projects) {
        // Only top-level projects head groups; children attach where their parentId equals the
        // top's projectId.
        if (!isTopLevelProject(top)) {
            continue;
        }
        topLevelIds.insert(top.option.targetKind.projectId);
        QList<PickableTarget> children;
        std::ranges::copy_if(projects, std::back_inserter(children), [&top](const PickableTarget &target) {
            return target.option.targetKind.parentId == top.option.targetKind.projectId;
        });
        // With a query and a non-matching top, the group survives only with matching children,
        // narrowed to those; a matching top keeps all of its children.
        if (!query.isEmpty() && !shown(top)) {
            children.removeIf([&shown](const PickableTarget &child) { return !shown(child); });
            if (children.isEmpty()) {
                continue;
            }
        } else if (query.isEmpty() && children.isEmpty() && !top.isEnabled()) {
            continue;
        }
        groups.append({top.id, top.name(), top, children});
    }

    QList<PickableTarget> shownOrphans;
    std::ranges::copy_if(projects, std::back_inserter(shownOrphans), [&](const PickableTarget &target) {
        const auto &parentId = target.option.targetKind.parentId;
        // Orphans are children whose parent heads no group. topLevelIds includes tops that the
        // filter dropped, so their children never reappear here.
        return parentId && !topLevelIds.contains(*parentId) && shown(target);
    });
    addGroup(QStringLiteral("Other Projects"), shownOrphans);

    m_groupedTargets = std::move(groups);
    // Emitted on every recompute, even if the groups are unchanged.
    Q_EMIT groupedTargetsChanged();
}

} // namespace mivolk
