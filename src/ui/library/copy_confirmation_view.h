#pragma once

#include "library/copy_confirmation_model.h"

#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace mivolk {

class ElidedLabel;

// The summary of a copy into several projects: the outcome with its counts, the first five projects with their
// outcome (or all of them, scrolling, after "Show Details"), and "Done". It never closes itself. Return (and Escape)
// is Done. 450 wide, 350 high or taller where five rows need it.
class CopyConfirmationView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 450;
    static constexpr int kHeight = 350;

    CopyConfirmationView(const QList<ComponentOperationResult> &results, std::function<void()> onDone,
                         QWidget *parent = nullptr);

    const CopyConfirmationModel &model() const { return m_model; }
    bool showsDetails() const { return m_showDetails; }
    void toggleDetails();
    // The project names of the rows shown, in order.
    QStringList shownProjects() const;
    QLabel *overflowLabel() const { return m_overflow; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *summaryLabel() const { return m_summary; }
    QPushButton *detailsButton() const { return m_details; }
    QPushButton *doneButton() const { return m_done; }
    // The second line of each shown row ("Already up to date", an error text), empty where there is none.
    QStringList shownDetails() const;
    // The widgets of those second lines, in row order; a row without one is left out.
    QList<ElidedLabel *> detailLabels() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *makeRow(int index, QWidget *parent);
    void done();

    CopyConfirmationModel m_model;
    std::function<void()> m_onDone;
    bool m_showDetails = false;
    QWidget *m_collapsed = nullptr;
    QScrollArea *m_full = nullptr;
    QList<QWidget *> m_collapsedRows;
    QList<QWidget *> m_fullRows;
    QLabel *m_title = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_overflow = nullptr;
    QPushButton *m_details = nullptr;
    QPushButton *m_done = nullptr;
};

} // namespace mivolk
