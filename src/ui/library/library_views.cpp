/*
 * Builds the library's picker and confirmation views and presents each as a sheet over a window.
 * Each make function only constructs a view, wiring the presenter's answers into it and drawing
 * what it needs from the services (registry, settings, paths, pool). The three target pickers
 * share one builder and differ only in the LibraryTargetPickerConfig it starts from. Each present
 * function makes the same view and hands it to sheet, which wraps it in a LibrarySheet, opens it
 * and returns the dialog for the presenter to close once it has its answer.
 */
#include "ui/library/library_views.h"

#include "library/library_target_pickers.h"
#include "ui/library/copy_confirmation_view.h"
#include "ui/library/library_sheet.h"
#include "ui/library/library_source_picker_view.h"
#include "ui/library/multi_project_picker_view.h"
#include "ui/library/project_copy_picker_view.h"
#include "ui/library/source_removal_view.h"
#include "ui/pickers/antigravity_target_path_toggle.h"

namespace mivolk {

namespace {

// The config decides the picker's inputs and whether it carries the target path toggle; without
// the toggle the picker is given null.
MultiProjectPickerView *targetPicker(const LibraryTargetPickerConfig &config, const LibraryViewServices &services,
                                     LibraryViewAnswers::Targets onConfirm, LibraryViewAnswers::Cancel onCancel,
                                     QWidget *parent)
{
    QWidget *toggle = config.showsTargetPathToggle ? new AntigravityTargetPathToggle(services.settings, 160) : nullptr;
    return new MultiProjectPickerView(config.inputs, services.registry, std::move(onConfirm), std::move(onCancel),
                                      toggle, parent);
}

// The sheet belongs to the top-level window of the given widget, not to the widget itself, so it
// is window-modal over that whole window; with no widget it has no parent. open() shows it without
// waiting for an answer and returns at once.
QDialog *sheet(QWidget *parent, QWidget *view, const QString &title, LibraryViewAnswers::Cancel onCancel)
{
    auto *dialog = new LibrarySheet(view, title, std::move(onCancel), parent ? parent->window() : nullptr);
    dialog->open();
    return dialog;
}

} // namespace

MultiProjectPickerView *makeLibraryMoveTargetPicker(const LibraryManagementItem &item,
                                                    const LibraryViewServices &services,
                                                    LibraryViewAnswers::Targets onMove,
                                                    LibraryViewAnswers::Cancel onCancel, QWidget *parent)
{
    // A move picker and a copy picker differ only in the config built from the entry.
    return targetPicker(LibraryTargetPickerConfig::move(item), services, std::move(onMove), std::move(onCancel),
                        parent);
}

MultiProjectPickerView *makeLibraryCopyTargetPicker(const LibraryManagementItem &item,
                                                    const LibraryViewServices &services,
                                                    LibraryViewAnswers::Targets onCopy,
                                                    LibraryViewAnswers::Cancel onCancel, QWidget *parent)
{
    return targetPicker(LibraryTargetPickerConfig::copy(item), services, std::move(onCopy), std::move(onCancel),
                        parent);
}

MultiProjectPickerView *makeLibrarySourceTargetPicker(const LibraryManagementSource &source, LibrarySourceAction action,
                                                      const LibraryViewServices &services,
                                                      LibraryViewAnswers::Targets onSelectTarget,
                                                      LibraryViewAnswers::Cancel onCancel, QWidget *parent)
{
    // Here the config starts from one source and the action chosen for it, not from the whole
    // entry.
    return targetPicker(LibraryTargetPickerConfig::source(source, action), services, std::move(onSelectTarget),
                        std::move(onCancel), parent);
}

LibrarySourcePickerView *makeLibrarySourcePicker(const LibraryManagementItem &item, const LibraryViewServices &services,
                                                 LibraryViewAnswers::SourceAction onSelectSource,
                                                 LibraryViewAnswers::Cancel onCancel, QWidget *parent)
{
    // The source picker needs only the provider paths from the services; it builds its choices
    // itself when first shown.
    return new LibrarySourcePickerView(item, services.paths, std::move(onSelectSource), std::move(onCancel), parent);
}

SourceRemovalView *makeSourceRemovalView(const LibraryManagementItem &item, LibraryViewAnswers::Source onConfirm,
                                         LibraryViewAnswers::Cancel onCancel, QWidget *parent)
{
    return new SourceRemovalView(item, std::move(onConfirm), std::move(onCancel), parent);
}

ProjectCopyPickerView *makeProjectCopyPicker(const GlobalLibraryItem &item, const LibraryViewServices &services,
                                             LibraryViewAnswers::ProjectIds onConfirm,
                                             LibraryViewAnswers::Cancel onCancel, QWidget *parent)
{
    // The copy picker gets a project scanner made here from the services' paths, along with the
    // registry, the settings and the pool.
    return new ProjectCopyPickerView(item, services.registry, MultiProviderProjectScanner(services.paths),
                                     services.settings, std::move(onConfirm), std::move(onCancel), services.pool,
                                     parent);
}

CopyConfirmationView *makeCopyConfirmation(const QList<ComponentOperationResult> &results, std::function<void()> onDone,
                                           QWidget *parent)
{
    return new CopyConfirmationView(results, std::move(onDone), parent);
}

QDialog *presentLibraryMoveTargetPicker(QWidget *parent, const LibraryManagementItem &item,
                                        const LibraryViewServices &services, LibraryViewAnswers::Targets onMove,
                                        LibraryViewAnswers::Cancel onCancel)
{
    // onCancel is copied, not moved, into both the view and the sheet, so the view's Cancel and
    // the sheet's Escape or close button end in the same call. The order in which a call's
    // arguments are evaluated is unspecified, so a move into either could leave the other with an
    // empty callback.
    return sheet(parent, makeLibraryMoveTargetPicker(item, services, std::move(onMove), onCancel),
                 QStringLiteral("Move to Project"), onCancel);
}

QDialog *presentLibraryCopyTargetPicker(QWidget *parent, const LibraryManagementItem &item,
                                        const LibraryViewServices &services, LibraryViewAnswers::Targets onCopy,
                                        LibraryViewAnswers::Cancel onCancel)
{
    return sheet(parent, makeLibraryCopyTargetPicker(item, services, std::move(onCopy), onCancel),
                 QStringLiteral("Copy to Project"), onCancel);
}

QDialog *presentLibrarySourceTargetPicker(QWidget *parent, const LibraryManagementSource &source,
                                          LibrarySourceAction action, const LibraryViewServices &services,
                                          LibraryViewAnswers::Targets onSelectTarget,
                                          LibraryViewAnswers::Cancel onCancel)
{
    // The title comes from the same source config that makeLibrarySourceTargetPicker builds again
    // for the picker, so the sheet's title is the one the picker's inputs carry for that source
    // and action.
    const QString title = LibraryTargetPickerConfig::source(source, action).inputs.title;
    return sheet(parent, makeLibrarySourceTargetPicker(source, action, services, std::move(onSelectTarget), onCancel),
                 title, onCancel);
}

QDialog *presentLibrarySourcePicker(QWidget *parent, const LibraryManagementItem &item,
                                    const LibraryViewServices &services,
                                    LibraryViewAnswers::SourceAction onSelectSource,
                                    LibraryViewAnswers::Cancel onCancel)
{
    // The sheet's title matches the heading the source picker draws for itself.
    return sheet(parent, makeLibrarySourcePicker(item, services, std::move(onSelectSource), onCancel),
                 QStringLiteral("Manage Library Item"), onCancel);
}

QDialog *presentSourceRemoval(QWidget *parent, const LibraryManagementItem &item, LibraryViewAnswers::Source onConfirm,
                              LibraryViewAnswers::Cancel onCancel)
{
    // As with the other sheets, one cancel serves both the view and the sheet.
    return sheet(parent, makeSourceRemovalView(item, std::move(onConfirm), onCancel),
                 QStringLiteral("Remove Project Source"), onCancel);
}

QDialog *presentProjectCopyPicker(QWidget *parent, const GlobalLibraryItem &item, const LibraryViewServices &services,
                                  LibraryViewAnswers::ProjectIds onConfirm, LibraryViewAnswers::Cancel onCancel)
{
    // This copy goes to projects chosen by id, from a global library item rather than a managed
    // entry.
    return sheet(parent, makeProjectCopyPicker(item, services, std::move(onConfirm), onCancel),
                 QStringLiteral("Copy to Projects"), onCancel);
}

QDialog *presentCopyConfirmation(QWidget *parent, const QList<ComponentOperationResult> &results,
                                 std::function<void()> onDone)
{
    // The results view has no cancel of its own: its done callback also answers Escape and the
    // window's close button, so every way out of the sheet ends in onDone.
    return sheet(parent, makeCopyConfirmation(results, onDone), QStringLiteral("Copy Results"), onDone);
}

} // namespace mivolk
