#pragma once

#include "library/library_filters.h"

#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace mivolk {

// A capsule-shaped menu label: the accent colour with white text when active (black text on a light appearance), the
// control background with a separator outline when not.
class FilterPill final : public QToolButton {
    Q_OBJECT
public:
    explicit FilterPill(QWidget *parent = nullptr);

    void setState(const FilterPillState &state);
    const FilterPillState &state() const { return m_state; }
    // The text colour the pill draws its label in (for the tests).
    QColor textColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont pillFont() const;

    FilterPillState m_state;
};

// The library's filter bar: the search box with its clear button, the refresh button, and the source-kind (unless
// hidden), provider and category menus as pills. It keeps no state: every choice goes to the presenter through the
// callbacks, and the presenter hands the values back with setState(). Menus are plain actions; the first entry of
// each clears its selection.
class GlobalLibraryFilterBar final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const QString &)> onSearchText;
        std::function<void(const std::optional<QString> &)> onProvider;
        std::function<void(const std::optional<ToolCategory> &)> onCategory;
        std::function<void(const std::optional<LibrarySourceKindFilter> &)> onSourceKind;
        std::function<void()> onRefresh;
    };

    GlobalLibraryFilterBar(Callbacks callbacks, bool hideSourceKindFilter, QWidget *parent = nullptr);

    void setState(const QString &searchText, const QStringList &providers, const std::optional<QString> &provider,
                  const std::optional<ToolCategory> &category,
                  const std::optional<LibrarySourceKindFilter> &sourceKind = std::nullopt);

    QLineEdit *searchField() const { return m_search; }
    QToolButton *clearButton() const { return m_clear; }
    QToolButton *refreshButton() const { return m_refresh; }
    FilterPill *sourceKindPill() const { return m_sourceKind; } // nullptr while hidden
    FilterPill *providerPill() const { return m_provider; }
    FilterPill *categoryPill() const { return m_category; }

private:
    void rebuildProviderMenu();

    Callbacks m_callbacks;
    QStringList m_providers;
    QLineEdit *m_search = nullptr;
    QToolButton *m_clear = nullptr;
    QToolButton *m_refresh = nullptr;
    FilterPill *m_sourceKind = nullptr;
    FilterPill *m_provider = nullptr;
    FilterPill *m_category = nullptr;
};

} // namespace mivolk
