#pragma once

#include "launcher/launcher_view_model.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <utility>

class QKeyEvent;

namespace mivolk {

class LauncherSearchField;
class LauncherPanelOverlay;
class LauncherModalCard;

// A key press as the launcher's key handling sees it; none for keys it has no use for (bare modifiers).
std::optional<LauncherKeyPress> launcherKeyPress(const QKeyEvent &event);

// The launcher's root view: the panel (search field over the results section) centred inside the window's
// margins, dimmed while a picker is open, and the modal card that holds the picker. It keeps no state of its own:
// everything it draws comes from the view-model, and keys and lifecycle go back to it.
class LauncherView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMargin = 30;
    static constexpr int kPanelWidth = 750;

    // Builds the widget of the open picker (the install picker, the library pickers, ...), which the view hosts in its
    // modal card; a picker the factory has no widget for is closed again.
    using PickerFactory = std::function<QWidget *(LauncherViewModel::Picker, LauncherViewModel &, QWidget *parent)>;

    explicit LauncherView(LauncherViewModel &viewModel, QWidget *parent = nullptr);
    ~LauncherView() override;

    // The section under the search field; the view takes it over and follows its size hint.
    void setResultsSection(QWidget *section);
    void setPickerFactory(PickerFactory factory);

    LauncherViewModel &viewModel() const { return m_viewModel; }
    LauncherSearchField *searchField() const { return m_searchField; }
    QWidget *resultsSection() const { return m_results; }
    QWidget *panel() const { return m_panel; }
    // The modal card while a picker is open, else nullptr.
    QWidget *modalCard() const;
    bool isDimmed() const;

    // The panel's natural height, and the window height that shows it and an open card whole (margins included).
    int panelHeight() const;
    int idealHeight() const;
    // Where something is drawn: the panel and, while open, the card (for a window that cannot be see-through).
    QRegion paintedRegion() const;

Q_SIGNALS:
    void idealHeightChanged(int height);
    void paintedRegionChanged();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void relayout();
    void syncModal();
    QString pickerKey() const;
    // The open picker's size (without the card's shadow room); empty without one.
    QSize pickerSize() const;

    LauncherViewModel &m_viewModel;
    PickerFactory m_pickerFactory;
    QWidget *m_panel = nullptr;
    LauncherSearchField *m_searchField = nullptr;
    QWidget *m_results = nullptr;
    LauncherPanelOverlay *m_overlay = nullptr;
    LauncherModalCard *m_card = nullptr;
    QString m_shownPickerKey;
    int m_lastIdealHeight = -1;
    std::optional<std::pair<QRect, QRect>> m_placed; // the panel's and the open card's geometry at the last pass
};

} // namespace mivolk
