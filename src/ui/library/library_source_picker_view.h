#pragma once

#include "library/library_source_choices.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

class QPushButton;
class QVBoxLayout;

namespace mivolk {

// "Manage Library Item": the entry's source choices, one row each, of which the user marks one; "Continue" hands the
// entry's source and its action back. It never closes itself. Keys: Up and Down move between the rows, Space marks,
// Return continues while a row is marked, Escape cancels.
class LibrarySourcePickerView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;
    static constexpr int kHeight = 460;

    using OnSelectSource = std::function<void(const LibraryManagementSource &, LibrarySourceAction)>;

    LibrarySourcePickerView(const LibraryManagementItem &item, const ProviderTargetPaths &paths,
                            OnSelectSource onSelectSource, std::function<void()> onCancel, QWidget *parent = nullptr);
    ~LibrarySourcePickerView() override;

    // Empty until the view is first shown.
    const LibrarySourcePickerModel *model() const { return m_model.get(); }
    QList<QPushButton *> rows() const { return m_rows; }
    QPushButton *continueButton() const { return m_continue; }
    QPushButton *cancelButton() const { return m_cancel; }

    void mark(int row);
    void continueWithChoice();
    void cancel();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildRows();
    void refresh();

    LibraryManagementItem m_item;
    ProviderTargetPaths m_paths;
    OnSelectSource m_onSelectSource;
    std::function<void()> m_onCancel;
    std::unique_ptr<LibrarySourcePickerModel> m_model;
    QVBoxLayout *m_list = nullptr;
    QList<QPushButton *> m_rows;
    QPushButton *m_continue = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace mivolk
