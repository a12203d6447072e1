#pragma once

#include "search/search_result.h"

#include <QtWidgets/QWidget>

#include <optional>

namespace mivolk {

// The strip under the result list: the selected result's actions with their key caps (several actions), or what
// Return does (one action). Takes no space when nothing is selected.
class LauncherFooter : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;

    explicit LauncherFooter(QWidget *parent = nullptr);

    void setSelection(const std::optional<SearchResult> &result, int selectedActionIndex);

    // What the footer shows, item by item, for tests: each item's text and its caps.
    struct Item {
        QString text;
        QStringList caps;
        bool selected = false;
    };
    QList<Item> items() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<SearchResult> m_result;
    int m_actionIndex = 0;
};

} // namespace mivolk
