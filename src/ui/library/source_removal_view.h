#pragma once

#include "library/source_removal_confirmation.h"

#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace mivolk {

class ElidedLabel;
class SymbolLabel;

// "Remove Project Source": the entry, the project copy that goes to the Trash, and the warning that fits what stays.
// "Remove" hands that source back; it is disabled when the entry has no available project copy. It never closes
// itself and removes nothing. 380 wide, 340 high (360 with the last-copy warning), taller when its wrapped texts need
// it. Keys: Return removes, Escape cancels.
class SourceRemovalView final : public QWidget {
    Q_OBJECT
public:
    SourceRemovalView(const LibraryManagementItem &item, std::function<void(const LibraryManagementSource &)> onConfirm,
                      std::function<void()> onCancel, QWidget *parent = nullptr);

    const SourceRemovalConfirmation &confirmation() const { return m_confirmation; }
    QPushButton *removeButton() const { return m_remove; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The warning box's text, empty when none shows.
    QString warningText() const;
    // Whether the Trash block (project and path) shows.
    bool showsTrashBlock() const { return m_trashBlock != nullptr; }
    // The path that goes to the Trash; none without the Trash block.
    ElidedLabel *pathLabel() const { return m_path; }
    QLabel *warningLabel() const { return m_warning; }
    SymbolLabel *categoryTile() const { return m_categoryTile; }

    void confirm();
    void cancel();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *makeWarning();

    SourceRemovalConfirmation m_confirmation;
    std::function<void(const LibraryManagementSource &)> m_onConfirm;
    std::function<void()> m_onCancel;
    QWidget *m_trashBlock = nullptr;
    ElidedLabel *m_path = nullptr;
    SymbolLabel *m_categoryTile = nullptr;
    QLabel *m_warning = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace mivolk
