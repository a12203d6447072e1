#pragma once

#include <QtWidgets/QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace mivolk {

class LauncherViewModel;

// The launcher's top row: the application's mark, the query field and, while there is text, a clear button.
// Edits go to the view-model; its text and focus requests come back here.
class LauncherSearchField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 60;
    static inline const QString kPlaceholder = QStringLiteral("What would you like to do?");

    explicit LauncherSearchField(LauncherViewModel &viewModel, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_field; }
    QToolButton *clearButton() const { return m_clear; }

    // Pulls the text, the clear button and a pending focus request from the view-model.
    void sync();
    // While a picker is open the dimmed field does not take the focus from it.
    void setFocusRequestsBlocked(bool blocked) { m_focusRequestsBlocked = blocked; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColors();
    void clearClicked();

    LauncherViewModel &m_viewModel;
    QLabel *m_mark = nullptr;
    QLineEdit *m_field = nullptr;
    QToolButton *m_clear = nullptr;
    bool m_focusRequestsBlocked = false;
};

} // namespace mivolk
