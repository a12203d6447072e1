#pragma once

#include "bulkcopy/bulk_copy_sheet_models.h"

#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace mivolk {

class BulkCopySheetViewModel;
class ElidedLabel;

// One conflict: the component's name with its category badge, "Provider: " and its id, and the decision area:
// "Skip" and "Overwrite" while pending, else "Will Skip" / "Will Overwrite" with "Undo". Its look follows the
// conflict's action alone; a decision changes it only when the owner hands it the updated conflict.
class ConflictRowView final : public QWidget {
    Q_OBJECT
public:
    explicit ConflictRowView(QWidget *parent = nullptr);

    void setConflict(const ResolvedCopyConflict &conflict);
    const ResolvedCopyConflict &conflict() const { return m_conflict; }

    QString nameText() const;
    QString categoryText() const;
    QString providerText() const;
    QString statusText() const; // "Will Skip", "Will Overwrite", or empty while pending
    QPushButton *skipButton() const { return m_skip; }
    QPushButton *overwriteButton() const { return m_overwrite; }
    QPushButton *undoButton() const { return m_undo; }

Q_SIGNALS:
    void actionChosen(const ResolvedCopyConflict &conflict, ConflictAction action);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ResolvedCopyConflict m_conflict;
    ElidedLabel *m_name = nullptr;
    QLabel *m_category = nullptr;
    ElidedLabel *m_provider = nullptr;
    QPushButton *m_skip = nullptr;
    QPushButton *m_overwrite = nullptr;
    QWidget *m_status = nullptr;
    QLabel *m_statusIcon = nullptr;
    QLabel *m_statusText = nullptr;
    QPushButton *m_undo = nullptr;
};

// The conflict rows in a scrolling list that builds only the rows in view and reuses them as the list scrolls, so
// a list of thousands opens as fast as a list of five. All rows have one height.
class ConflictListView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kPadding = 16;
    static constexpr int kSpacing = 8;

    explicit ConflictListView(QWidget *parent = nullptr);

    void setConflicts(const QList<ResolvedCopyConflict> &conflicts);
    // The row widgets in view, top to bottom.
    QList<ConflictRowView *> visibleRows() const;
    // How many row widgets exist (built rows are kept for reuse).
    int builtRowCount() const { return static_cast<int>(m_rows.size()); }
    // Scrolls until the conflict at index is in view.
    void scrollToConflict(int index);

Q_SIGNALS:
    void actionChosen(const ResolvedCopyConflict &conflict, ConflictAction action);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateScrollRange();
    void layoutRows();

    QList<ResolvedCopyConflict> m_conflicts;
    QList<ConflictRowView *> m_rows;
    int m_rowHeight = 0;
    int m_visibleCount = 0;
};

// The conflict sheet's content: "Resolve Conflicts", the counts, the rows, and "Cancel", "Skip Existing" and
// "Overwrite All". It reads the model's pending conflicts and texts and hands every decision to its owner.
class ConflictResolutionView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 400;

    struct Callbacks {
        std::function<void(const ResolvedCopyConflict &, ConflictAction)> onResolve;
        std::function<void(ConflictAction)> onResolveAll;
        std::function<void()> onCancel;
    };

    ConflictResolutionView(const BulkCopySheetViewModel &viewModel, Callbacks callbacks, QWidget *parent = nullptr);

    QLabel *conflictsFoundLabel() const { return m_found; }
    QLabel *targetsAffectedLabel() const { return m_affected; }
    ConflictListView *list() const { return m_list; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *skipExistingButton() const { return m_skipAll; }
    QPushButton *overwriteAllButton() const { return m_overwriteAll; }

private:
    void refresh();

    const BulkCopySheetViewModel &m_viewModel;
    Callbacks m_callbacks;
    QLabel *m_found = nullptr;
    QLabel *m_affected = nullptr;
    ConflictListView *m_list = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_skipAll = nullptr;
    QPushButton *m_overwriteAll = nullptr;
};

} // namespace mivolk
