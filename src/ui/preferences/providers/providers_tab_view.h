#pragma once

#include "preferences/providers_tab_model.h"
#include "ui/preferences/providers/folder_chooser.h"
#include "ui/preferences/providers/provider_path_editor.h"

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <memory>

class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace mivolk {

class ProviderSectionView;

// The settings window's Providers tab: tool buttons on top, then one grouped form with an overview, a section per
// provider and the model endpoints. It shows what its model holds and hands every action to it; the sheets and
// confirmations it presents follow the model's state. GUI thread.
class ProvidersTabView : public QWidget {
    Q_OBJECT
public:
    enum class ToolbarAction { addProvider, addModelProvider, removeInvalidPaths, resetToDefaults };

    ProvidersTabView(std::unique_ptr<ProvidersTabModel> model, FolderChooser chooseFolder = fileDialogFolderChooser(),
                     QWidget *parent = nullptr);
    ~ProvidersTabView() override;

    ProvidersTabModel &model() const { return *m_model; }
    void tabShown();
    void tabHidden();

    QToolButton *toolbarButton(ToolbarAction action) const;
    QList<ProviderSectionView *> providerSections() const;
    ProviderSectionView *providerSection(const QString &providerId) const;
    QWidget *providersArea() const { return m_providersArea; }
    QWidget *modelProvidersArea() const { return m_modelArea; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The sheet or confirmation on show, if any.
    QDialog *sheet() const { return m_sheet; }
    QMessageBox *confirmation() const { return m_confirmation; }
    // Whether a rebuild of the form is waiting: for the event loop, or for a menu or folder panel to return.
    bool rebuildPending() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void buildToolbar(QVBoxLayout *layout);
    void updateToolbar();
    void scheduleRebuild(bool providers, bool modelProviders);
    void rebuild();
    void rebuildProviders();
    void rebuildModelProviders();
    void syncSheet();
    // A confirmation with one destructive action, on show exactly while the model wants it.
    struct Confirmation {
        QString name;
        bool wanted = false;
        QString title;
        QString message;
        QString action;
        std::function<void()> confirm;
        std::function<void()> dismiss;
    };
    void syncConfirmation(const Confirmation &confirmation);
    void syncResetConfirmation();
    void syncRemoveConfirmation();
    void closeConfirmation();

    std::unique_ptr<ProvidersTabModel> m_model;
    PathEditorHost m_host;
    QToolButton *m_toolbar[4] = {};
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_providersHolder = nullptr;
    QVBoxLayout *m_modelHolder = nullptr;
    QWidget *m_providersArea = nullptr;
    QWidget *m_modelArea = nullptr;
    QPointer<QDialog> m_sheet;
    QString m_sheetId;
    QPointer<QMessageBox> m_confirmation;
    bool m_rebuildQueued = false;
    int m_nestedLoops = 0; // menus and folder panels running for the form's widgets
    bool m_providersStale = false;
    bool m_modelProvidersStale = false;
};

} // namespace mivolk
