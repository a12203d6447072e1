#pragma once

#include "install/install_picker_models.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUuid>

namespace mivolk {

// One entry of the picker's tree: the global intake, a project with its worktrees, or the worktrees whose project is
// not listed. Identified by the heading target's id.
struct TargetGroup {
    QUuid id;
    QString name;
    PickableTarget parent;
    QList<PickableTarget> children;
};

// The state behind one open install picker: the targets, the user's selection (one target per location), the search
// filter and the answer handed back to the flow. Made on the GUI thread for each picker, used only there.
class InstallPickerViewModel final : public QObject {
    Q_OBJECT

public:
    InstallPickerViewModel(InstallPickerSummary summary, const QList<InstallTargetOption> &targets,
                           QObject *parent = nullptr);

    const InstallPickerSummary &summary() const { return m_summary; }
    bool conflictsResolved() const { return m_conflictsResolved; }
    bool isCancelled() const { return m_isCancelled; }
    bool isConfirmed() const { return m_isConfirmed; }
    const QString &searchText() const { return m_searchText; }
    // Every assignment regroups, even of the same text.
    void setSearchText(const QString &text);
    // Copies taken at the last regrouping; selection is read from selectedTargets().
    const QList<TargetGroup> &groupedTargets() const { return m_groupedTargets; }

    QList<PickableTarget> enabledTargets() const;
    QList<PickableTarget> selectedTargets() const; // in list order
    int selectedCount() const { return static_cast<int>(m_selectedTargetIDs.size()); }
    bool hasAvailableTargets() const;

    QList<TargetConflictInfo> unresolvedConflicts() const;
    bool hasConflicts() const { return !m_conflictedTargets.isEmpty(); }

    void updateTargets(const QList<InstallTargetOption> &targets);
    void toggleTarget(const QUuid &id);
    void selectAllEnabled();
    void updateInstallName(const QString &name);

    void clearConflicts();
    void resolveConflict(const QUuid &targetID, ConflictDecision decision);
    void cancel();
    InstallPickerResult confirm();
    InstallPickerResult attemptConfirm();
    InstallPickerResult resultForCaller() const;

Q_SIGNALS:
    void summaryChanged();
    void selectionChanged();
    void conflictsChanged();
    void conflictsResolvedChanged();
    void isCancelledChanged();
    void isConfirmedChanged();
    void searchTextChanged();
    void groupedTargetsChanged();

private:
    void recomputeGroupedTargets();
    void updateConflictResolvedState();
    void setFlags(bool cancelled, bool confirmed);
    QList<InstallTargetOption> selectedOptions() const;

    InstallPickerSummary m_summary;
    QList<PickableTarget> m_allTargets;
    QSet<QUuid> m_selectedTargetIDs;
    QList<TargetConflictInfo> m_conflictedTargets;
    bool m_conflictsResolved = true;
    bool m_isCancelled = false;
    bool m_isConfirmed = false;
    QString m_searchText;
    QList<TargetGroup> m_groupedTargets;
};

} // namespace mivolk
