#pragma once

#include <QtWidgets/QWidget>

namespace mivolk {

// Word-wrapped text cut to at most maxLines lines, the last one ending in an ellipsis when the text is longer.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text, int maxLines, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setTextColor(const QColor &color);

    // The lines shown at the given width (for tests and layout).
    QStringList visibleLines(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // One line's height in whole pixels, with room for the ink below the baseline: at fractional sizes the rounded
    // line spacing cut off underscores and descenders.
    int lineHeight() const;

    QString m_text;
    int m_maxLines;
    QColor m_color;
};

} // namespace mivolk
