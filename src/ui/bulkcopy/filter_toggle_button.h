#pragma once

#include "bulkcopy/bulk_copy_sheet_models.h"

#include <QtWidgets/QAbstractButton>

namespace mivolk {

// One toggle of the sheet's provider or category grid, drawn from the model's BulkCopyToggle: the mark, the name
// (struck through when the source holds nothing of it) and the count when above 0, the whole button faded and
// disabled when the source holds nothing of it. Its accessible name, value and description are the toggle's.
class FilterToggleButton : public QAbstractButton {
    Q_OBJECT
public:
    void setToggle(const BulkCopyToggle &toggle);
    const BulkCopyToggle &toggle() const { return m_toggle; }

    // The symbol shown for the current state ("checkmark.circle.fill", "circle", ...).
    QString markSymbol() const;
    bool isStruckThrough() const { return m_toggle.totalCount == 0; }
    qreal drawnOpacity() const { return m_toggle.totalCount == 0 ? 0.4 : 1.0; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    FilterToggleButton(QString selectedSymbol, QString unselectedSymbol, QWidget *parent);
    void paintEvent(QPaintEvent *event) override;

private:
    QFont nameFont() const;
    QFont countFont() const;

    QString m_selectedSymbol;
    QString m_unselectedSymbol;
    BulkCopyToggle m_toggle;
};

// A category: a circle, ticked when selected.
class CategoryToggleButton final : public FilterToggleButton {
    Q_OBJECT
public:
    explicit CategoryToggleButton(QWidget *parent = nullptr);
};

// A provider: a square, ticked when selected.
class ProviderToggleButton final : public FilterToggleButton {
    Q_OBJECT
public:
    explicit ProviderToggleButton(QWidget *parent = nullptr);
};

} // namespace mivolk
