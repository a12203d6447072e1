#pragma once

#include <QtWidgets/QWidget>

#include <memory>

class QTextLayout;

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

    // A text shaped once in a font and broken into lines again at each width asked for, as linesOf() breaks it with
    // no limit of lines (Wrap::words or Wrap::anywhere): for views that lay out many texts at every width they are
    // given, where shaping each text again would stall them.
    class ShapedText {
    public:
        ShapedText(const QString &text, const QFont &font, Wrap wrap);
        ~ShapedText();
        ShapedText(ShapedText &&) noexcept;
        ShapedText &operator=(ShapedText &&) noexcept;

        QStringList linesAt(int width);
        // The least width at which the text takes at most one line: it does at every width from there on. INT_MAX
        // when it never does (it holds a line break).
        int oneLineWidth();

    private:
        QString m_text;
        QFont m_font;
        Wrap m_wrap;
        std::unique_ptr<QTextLayout> m_layout;
        int m_oneLineWidth = -1;
    };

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
    // Breaks a layout of the text (its line breaks made line separators) into lines at the width.
    static QList<Line> breakLines(QTextLayout &layout, const Source &source, int width);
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
