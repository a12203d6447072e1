#pragma once

#include <QtWidgets/QWidget>

namespace mivolk {

// Word-wrapped text cut to at most maxLines lines, the last one ending in an ellipsis when the text is longer.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    // Where a line may break.
    enum class Wrap {
        // At word boundaries, and anywhere inside a word too long for a line.
        words,
        // At any character: a path, whose every character counts and which has few word boundaries.
        anywhere,
        // Only after a "/", never inside a name. A name wider than a line is shortened in the middle, and the rest
        // of the path on the last line as shortenedPath() does, so both ends of the path stay in view.
        pathSeparators,
    };

    // The lines a label shows of the text in the font at the given width (for views that draw their texts
    // themselves).
    static QStringList linesOf(const QString &text, const QFont &font, int width, int maxLines, Wrap wrap);
    // A path shortened in the middle to fit the width: as much of its beginning as fits, an ellipsis, then its file
    // name with the folder holding it; only where those do not fit, the file name alone, then both ends evenly.
    static QString shortenedPath(const QString &path, const QFont &font, int width);
    // The least width at which shortenedPath() still shows the path's file name and the folder holding it.
    static int shortenedPathMinimumWidth(const QString &path, const QFont &font);

    explicit ElidedLabel(const QString &text, int maxLines, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setTextColor(const QColor &color);
    void setWrap(Wrap wrap);

    // Lets the text be selected with the mouse and the keyboard and copied. A selection that takes in an ellipsis
    // takes the text the ellipsis stands for, so the whole text can be copied however little of it shows.
    void setSelectable(bool selectable);
    bool isSelectable() const { return m_selectable; }
    QString selectedText() const;
    void selectAll();

    // The lines shown at the given width (for tests and layout).
    QStringList visibleLines(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // One shown line and the part of the text it stands for, [start, end). An elided line shows its first `head`
    // characters and its last `tail` ones as they are, and an ellipsis for what lies between.
    struct Line {
        QString shown;
        int start = 0;
        int end = 0;
        int head = 0;
        int tail = 0;
    };

    // What the lines are laid out from.
    struct Source {
        const QString &text;
        const QFont &font;
        int maxLines;
        Wrap wrap;
    };
    enum class Elide { end, middle, path };

    QList<Line> layoutLines(int width) const;
    static QList<Line> layoutLines(const Source &source, int width);
    static QList<Line> pathLines(const Source &source, int width);
    static Line elidedLine(const Source &source, int start, int end, Elide mode, int width);
    // One line's height in whole pixels, with room for the ink below the baseline: at fractional sizes the rounded
    // line spacing cut off underscores and descenders.
    int lineHeight() const;
    int linesTop(qsizetype count) const;
    // The text position under a point of the widget.
    int positionAt(const QPointF &point) const;
    // Where a text position falls in a line's shown text; an end position inside the elided part takes in the
    // ellipsis.
    static int shownIndex(const Line &line, int position, bool isEnd);
    void copySelection() const;
    void setSelection(int anchor, int cursor);

    QString m_text;
    int m_maxLines;
    QColor m_color;
    Wrap m_wrap = Wrap::words;
    bool m_selectable = false;
    int m_anchor = 0;
    int m_cursor = 0;
};

} // namespace mivolk
