#pragma once

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QUuid>
#include <QtWidgets/QWidget>

#include <functional>

class QDialog;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace mivolk {

class BulkCopySheetViewModel;
class BusyIndicator;
class CategoryToggleButton;
class ConflictResolutionView;
class ElidedLabel;
class ProviderToggleButton;
class TerminalTree;

// The "Copy All Components" sheet over its model: the header with its close button, the source box, the provider
// and category grids, the target tree, the warnings, and the footer with the conflict button, the copy's outcome and
// the Copy button. Every text, look and enabled state comes from the model; the view keeps only which target groups
// are open and whether the conflict sheet is shown, which it presents as a window-modal dialog over its own window.
// The close button and the model's dismissRequested() call onDismiss; the presenter closes the sheet.
class BulkCopySheetView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 500;

    BulkCopySheetView(BulkCopySheetViewModel &viewModel, std::function<void()> onDismiss, QWidget *parent = nullptr);
    ~BulkCopySheetView() override;

    BulkCopySheetViewModel &viewModel() const { return m_viewModel; }

    bool showingConflicts() const { return m_showingConflicts; }
    void setShowingConflicts(bool showing);
    const QSet<QUuid> &expandedGroupIDs() const { return m_expandedGroupIDs; }
    void setGroupExpanded(const QUuid &groupId, bool open);

    // The parts, for the tests and the screen reader.
    QPushButton *closeButton() const { return m_close; }
    ElidedLabel *sourceLabel() const { return m_source; }
    QPushButton *providersSelectAllButton() const { return m_providersSelectAll; }
    QPushButton *categoriesSelectAllButton() const { return m_categoriesSelectAll; }
    QList<ProviderToggleButton *> providerToggles() const { return m_providerToggles; }
    QList<CategoryToggleButton *> categoryToggles() const { return m_categoryToggles; }
    TerminalTree *targetTree() const { return m_tree; }
    QWidget *warningsView() const { return m_warnings; }
    QStringList warningTexts() const;
    QPushButton *conflictButton() const { return m_conflictButton; }
    QPushButton *copyButton() const { return m_copy; }
    QString copyButtonText() const;
    bool isBusyIndicatorShown() const;
    QWidget *outcomeView() const { return m_outcome; }
    QString outcomeSummaryText() const;
    // One "component | project | message" line per failure row.
    QStringList failureRowTexts() const;
    QScrollArea *scrollArea() const { return m_scroll; }
    QDialog *conflictSheet() const { return m_conflictSheet; }
    ConflictResolutionView *conflictView() const { return m_conflictView; }

private:
    QWidget *makeHeader();
    QWidget *makeSourceSection();
    QWidget *makeFilterSection(const QString &title, QPushButton *&selectAll, QWidget *&grid);
    QWidget *makeFooter();
    void refreshSource();
    void refreshFilters();
    void refreshTargets();
    void refreshWarnings();
    void refreshFooter();
    void refreshOutcome();
    void dismiss();

    BulkCopySheetViewModel &m_viewModel;
    std::function<void()> m_onDismiss;
    bool m_showingConflicts = false;
    QSet<QUuid> m_expandedGroupIDs;

    QPushButton *m_close = nullptr;
    ElidedLabel *m_source = nullptr;
    QPushButton *m_providersSelectAll = nullptr;
    QPushButton *m_categoriesSelectAll = nullptr;
    QList<ProviderToggleButton *> m_providerToggles;
    QList<CategoryToggleButton *> m_categoryToggles;
    QScrollArea *m_scroll = nullptr;
    TerminalTree *m_tree = nullptr;
    QWidget *m_warnings = nullptr;
    QVBoxLayout *m_warningRows = nullptr;
    QPushButton *m_conflictButton = nullptr;
    QPushButton *m_copy = nullptr;
    QLabel *m_copyLabel = nullptr;
    BusyIndicator *m_busy = nullptr;
    QWidget *m_outcome = nullptr;
    QLabel *m_outcomeSummary = nullptr;
    QVBoxLayout *m_failureRows = nullptr;
    QDialog *m_conflictSheet = nullptr;
    ConflictResolutionView *m_conflictView = nullptr;
};

} // namespace mivolk
