#pragma once

#include "projects/project.h"

#include <QtCore/QList>
#include <QtWidgets/QDialog>

#include <functional>

class QThreadPool;

namespace mivolk {

class BulkCopySheetView;
class BulkCopySheetViewModel;
class Scheduler;
class ToastManager;
class Trash;

// What the sheet needs of the application: where replaced components go, the clock of its debounce and pauses,
// the toasts, and where its scans and copies run (the global pool when none is given). All must outlive the sheet.
struct BulkCopySheetServices {
    Trash &trash;
    Scheduler &scheduler;
    ToastManager &toasts;
    QThreadPool *pool = nullptr;
};

// The "Copy All Components" sheet as a window-modal dialog, with its model. It closes when the user closes it, when
// a copy ends with nothing failed (0.3 s later), or on "Done" after a copy with failures. Closed during a copy, it
// leaves the screen at once, the copy stops after the item in hand, and its outcome comes as a warning toast
// ("Bulk copy stopped: ..."). onClosed runs once, when the sheet and any copy are over.
class BulkCopySheetDialog final : public QDialog {
    Q_OBJECT
public:
    BulkCopySheetDialog(const Project &source, const QList<Project> &projects, const BulkCopySheetServices &services,
                        std::function<void()> onClosed, QWidget *parent = nullptr);
    ~BulkCopySheetDialog() override;

    BulkCopySheetViewModel &viewModel() const { return *m_viewModel; }
    BulkCopySheetView &view() const { return *m_view; }

    // What the close button does.
    void dismiss();

public Q_SLOTS:
    void reject() override; // Escape

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void finish();

    ToastManager &m_toasts;
    std::function<void()> m_onClosed;
    BulkCopySheetViewModel *m_viewModel;
    BulkCopySheetView *m_view;
    bool m_closing = false;
};

// Shows the sheet for source over parent (the Projects tab's window) and returns at once. projects is the whole
// registry, the source among them. The dialog deletes itself once closed.
BulkCopySheetDialog *presentBulkCopySheet(QWidget *parent, const Project &source, const QList<Project> &projects,
                                          const BulkCopySheetServices &services, std::function<void()> onClosed = {});

} // namespace mivolk
