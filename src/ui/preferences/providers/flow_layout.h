#pragma once

#include <QtWidgets/QLayout>

#include <optional>

namespace mivolk {

// Sets its widgets at their ideal sizes in rows that wrap: a widget goes to a new row when its right edge would
// pass the available width (exactly on it stays). Rows and neighbours are spacing apart. The break test does not
// ask whether the row holds anything yet, so a widget wider than the width starts one spacing below an empty row.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(int spacing, QWidget *parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

    // The measuring pass for a width (none: every widget on one row), margins left out: the widest row and the
    // height of all rows.
    QSize measure(std::optional<int> width) const;

private:
    QList<QLayoutItem *> m_items;
    int m_spacing;
};

} // namespace mivolk
