#pragma once

#include "projects/library_management_model.h"

#include <QtWidgets/QDialog>

#include <functional>

class QPushButton;

namespace mivolk {

class SymbolLabel;

// "Overwrite Existing": asks before a copy replaces a component the target project already holds. A sheet of
// 420 by 380 over the settings window. Its buttons only call the answers it was given; its presenter closes it.
// Escape and the window's close button answer "Cancel", Return "Overwrite".
class OverwriteConfirmationView : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 380;

    OverwriteConfirmationView(const LibraryManagementItem &item, const QString &sourceProject,
                              const QString &targetProject, std::function<void()> onConfirm,
                              std::function<void()> onCancel, QWidget *parent = nullptr);

    struct CategoryIcon {
        QString symbolName;
        QString colorName;
        bool operator==(const CategoryIcon &) const = default;
    };
    static CategoryIcon categoryIcon(ToolCategory category);

    QPushButton *overwriteButton() const { return m_overwrite; }
    QPushButton *cancelButton() const { return m_cancel; }
    SymbolLabel *categorySymbol() const { return m_categorySymbol; }

public Q_SLOTS:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::function<void()> m_onConfirm;
    std::function<void()> m_onCancel;
    QPushButton *m_overwrite;
    QPushButton *m_cancel;
    SymbolLabel *m_categorySymbol;
};

} // namespace mivolk
