/*
 * Shows the bulk-copy view and its view model in a fixed-size, window-modal dialog. Every way of
 * closing it goes through dismiss, which hides it at once. When a copy is running, dismiss asks
 * the view model to stop and waits for copyFinished before calling onClosed and deleting the
 * dialog.
 */
#include "ui/bulkcopy/bulk_copy_sheet_presenter.h"

#include "base/toast_manager.h"
#include "bulkcopy/bulk_copy_sheet_view_model.h"
#include "ui/bulkcopy/bulk_copy_sheet_view.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

BulkCopySheetDialog::BulkCopySheetDialog(const Project &source, const QList<Project> &projects,
                                         const BulkCopySheetServices &services, std::function<void()> onClosed,
                                         QWidget *parent)
    : QDialog(parent), m_toasts(services.toasts), m_onClosed(std::move(onClosed)),
      m_viewModel(new BulkCopySheetViewModel(source, projects, BulkCopyPlanner(), MultiProviderProjectScanner(),
                                             BulkCopyExecutor(services.trash), BulkCopyConflictDetector(),
                                             services.scheduler, services.pool, this)),
      m_view(new BulkCopySheetView(
          *m_viewModel, [this] { dismiss(); }, this))
{
    setWindowTitle(QStringLiteral("Copy All Components"));
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setFixedSize(BulkCopySheetView::kWidth, BulkCopySheetView::kHeight);
}

BulkCopySheetDialog::~BulkCopySheetDialog() = default;

void BulkCopySheetDialog::dismiss()
{
    // Escape, the close button and the view's own dismiss can all arrive; only the first acts.
    if (m_closing) {
        return;
    }
    m_closing = true;
    hide();
    if (!m_viewModel->isExecuting()) {
        finish();
        return;
    }
    // The sheet goes at once; the copy ends after the item in hand and says how far it got.
    connect(m_viewModel, &BulkCopySheetViewModel::copyFinished, this, [this] {
        if (const auto &outcome = m_viewModel->lastOutcome()) {
            m_toasts.showWarning(BulkCopyResultFormatter::stoppedMessage(*outcome));
        }
        finish();
    });
    m_viewModel->requestStop();
}

void BulkCopySheetDialog::finish()
{
    if (const auto onClosed = m_onClosed) {
        onClosed();
    }
    // Deferred, because finish can run inside a signal of the view model, which the dialog owns.
    deleteLater();
}

// Overrides QDialog's hide-only reject so that Escape also goes through dismiss.
void BulkCopySheetDialog::reject()
{
    dismiss();
}

void BulkCopySheetDialog::closeEvent(QCloseEvent *event)
{
    event->ignore(); // the dialog goes through dismiss(), which may wait for a copy to stop
    dismiss();
}

BulkCopySheetDialog *presentBulkCopySheet(QWidget *parent, const Project &source, const QList<Project> &projects,
                                          const BulkCopySheetServices &services, std::function<void()> onClosed)
{
    auto *dialog = new BulkCopySheetDialog(source, projects, services, std::move(onClosed), parent);
    // open shows the dialog and returns at once; the returned pointer is deleted once finish runs
    // deleteLater.
    dialog->open();
    return dialog;
}

} // namespace mivolk
