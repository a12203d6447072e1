/*
 * Draws text in up to maxLines lines at the widget's width and elides what does not fit in the
 * last line. The words and anywhere modes lay the text out with QTextLayout. The pathSeparators
 * mode breaks only after "/" and shortens a path by keeping its end. Each Line records the shown
 * string, the source range it covers, and how many shown characters at its start (head) and end
 * (tail) are unchanged source. shownIndex and positionAt use these to map between source positions
 * and shown characters, so selecting through an ellipsis selects what it hides. The selection is
 * an anchor and a cursor in source indices, changed by mouse, keys and the context menu only when
 * selectable. Lines are laid out again on every paint and hit test. ShapedText keeps one layout
 * for measuring many widths.
 */
#include "ui/components/elided_label.h"

#include <QtCore/QtMath>
#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtWidgets/QMenu>

#include <limits>

namespace mivolk {

ElidedLabel::ElidedLabel(const QString &text, int maxLines, QWidget *parent)
    : QWidget(parent), m_text(text), m_maxLines(qMax(1, maxLines))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ElidedLabel::setText(const QString &text)
{
    m_text = text;
    // Old indices could point past the end of the new text, so the selection is reset to empty at
    // the start.
    m_anchor = m_cursor = 0;
    updateGeometry();
    update();
}

void ElidedLabel::setTextColor(const QColor &color)
{
    m_color = color;
    update();
}

void ElidedLabel::setWrap(Wrap wrap)
{
    m_wrap = wrap;
    updateGeometry();
    update();
}

void ElidedLabel::setSelectable(bool selectable)
{
    m_selectable = selectable;
    // As a selectable label: reached by Tab and by a click, so that the keyboard can select and copy.
    setFocusPolicy(selectable ? Qt::StrongFocus : Qt::NoFocus);
    if (selectable) {
        setCursor(Qt::IBeamCursor);
    } else {
        unsetCursor();
        // Turning selection off also clears the selection, so no highlight remains that cannot be
        // changed.
        setSelection(0, 0);
    }
}

QString ElidedLabel::selectedText() const
{
    // Anchor and cursor may be in either order; a selection dragged leftwards has the cursor
    // before the anchor.
    const int from = qMin(m_anchor, m_cursor);
    return m_text.mid(from, qMax(m_anchor, m_cursor) - from);
}

void ElidedLabel::selectAll()
{
    setSelection(0, int(m_text.size()));
}

void ElidedLabel::setSelection(int anchor, int cursor)
{
    // Both ends are clamped to the text. Example: for a 5-character text, setSelection(-1, 9)
    // gives 0 and 5. The arrow keys rely on this when they step past either end.
    const int size = int(m_text.size());
    m_anchor = qBound(0, anchor, size);
    m_cursor = qBound(0, cursor, size);
    update();
}

QStringList ElidedLabel::visibleLines(int width) const
{
    return linesOf(m_text, font(), width, m_maxLines, m_wrap);
}

QStringList ElidedLabel::linesOf(const QString &text, const QFont &font, int width, int maxLines, Wrap wrap)
{
    QStringList lines;
    for (const Line &line : layoutLines({text, font, qMax(1, maxLines), wrap}, width)) {
        lines.append(line.shown);
    }
    return lines;
}

namespace {

const QChar kEllipsis(0x2026);

// Where the end of a path that is kept whole starts: the "/" before the file name and as many folders over it as
// asked; -1 when the path has no such "/" after its first character. A trailing "/" belongs to the last name.
qsizetype pathTailStart(const QString &path, int folders)
{
    // Example, "a/b/c.txt" (size 9) with folders 1: the search finds the "/" at 3, then the one at
    // 1, so the tail is "/b/c.txt". With folders 0 the tail is "/c.txt". For "/c.txt" the only "/"
    // is at 0, which gives -1. For "a/b/" the trailing "/" is skipped and the tail is "/b/".
    qsizetype at = path.size();
    if (path.endsWith(QLatin1Char('/'))) {
        --at;
    }
    for (int i = 0; i <= folders; ++i) {
        at = at > 0 ? path.lastIndexOf(QLatin1Char('/'), at - 1) : -1;
        if (at < 0) {
            return -1;
        }
    }
    return at > 0 ? at : -1;
}

// The text as a layout takes it: a line break in it starts a new line.
QString layoutText(QString text)
{
    // QTextLayout does not break on "\n", but it does break on the line separator. The swap is one
    // character for one, so indices in the layout's text match the source's.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

void wrapLayout(QTextLayout &layout, ElidedLabel::Wrap wrap)
{
    QTextOption option;
    // Word-boundary-or-anywhere still breaks a word wider than the line inside the word.
    option.setWrapMode(wrap == ElidedLabel::Wrap::anywhere ? QTextOption::WrapAnywhere
                                                           : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
}

} // namespace

QString ElidedLabel::shortenedPath(const QString &path, const QFont &font, int width)
{
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(path) <= width) {
        return path;
    }
    // The first attempt keeps the last folder and the file name; the second keeps only the file
    // name. Example: "/home/user/projects/app/main.cpp" first tries
    // "/home/user/proj…/app/main.cpp". Each attempt needs room for at least the ellipsis before
    // the tail. If neither fits, the whole path is elided in the middle.
    for (const int folders : {1, 0}) {
        const qsizetype at = pathTailStart(path, folders);
        const QString tail = path.mid(at);
        const int room = width - metrics.horizontalAdvance(tail);
        if (at < 0 || room < metrics.horizontalAdvance(kEllipsis)) {
            continue;
        }
        QString head = metrics.elidedText(path.left(at), Qt::ElideRight, room);
        // elidedText returns the head unchanged when it fits the room on its own. The head's last
        // character then gives way to an ellipsis, so the cut still shows.
        if (!head.endsWith(kEllipsis)) {
            head = path.left(at - 1) + kEllipsis;
        }
        // Glyphs next to each other can take more room than apart: cut the head until the whole fits.
        while (head.size() > 1 && metrics.horizontalAdvance(head + tail) > width) {
            // Drops the character before the ellipsis, and both halves of it when it is a
            // surrogate pair, so no half pair is left.
            const qsizetype drop = head.size() > 2 && head.at(head.size() - 2).isLowSurrogate() ? 2 : 1;
            head.remove(head.size() - 1 - drop, drop);
        }
        // Checked again, because the loop can stop with the head reduced to the ellipsis alone and
        // still be too wide.
        if (metrics.horizontalAdvance(head + tail) <= width) {
            return head + tail;
        }
    }
    return metrics.elidedText(path, Qt::ElideMiddle, width);
}

// The narrowest width at which shortenedPath can still keep the last folder and the file name. The
// ellipsis and the tail are measured both apart and together, and the larger wins, because
// shortenedPath tests them together. The result is capped at the whole path's width. A path with
// no such tail needs its whole width.
int ElidedLabel::shortenedPathMinimumWidth(const QString &path, const QFont &font)
{
    const QFontMetrics metrics(font);
    const int whole = metrics.horizontalAdvance(path);
    const qsizetype at = pathTailStart(path, 1);
    if (at < 0) {
        return whole;
    }
    const QString tail = path.mid(at);
    const int shortened = qMax(metrics.horizontalAdvance(kEllipsis) + metrics.horizontalAdvance(tail),
                               metrics.horizontalAdvance(kEllipsis + tail));
    return qMin(whole, shortened);
}

ElidedLabel::Line ElidedLabel::elidedLine(const Source &source, int start, int end, Elide mode, int width)
{
    QString rest = source.text.mid(start, end - start);
    // A shown line is one line, so a line break inside the range shows as a space.
    rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QFontMetrics metrics(source.font);
    QString shown;
    switch (mode) {
    case Elide::end:
        shown = metrics.elidedText(rest, Qt::ElideRight, width);
        break;
    case Elide::middle:
        shown = metrics.elidedText(rest, Qt::ElideMiddle, width);
        break;
    case Elide::path:
        shown = shortenedPath(rest, source.font, width);
        break;
    }
    Line line{shown, start, end, 0, 0};
    const int shownSize = int(line.shown.size());
    if (line.shown == rest) {
        // Nothing was cut, so every source position maps straight onto the shown text.
        line.head = shownSize;
        return line;
    }
    // What shows of the text as it is on either side of the ellipsis; at least one shown character is the ellipsis.
    const int size = int(rest.size());
    while (line.head < shownSize && line.head < size && line.shown.at(line.head) == rest.at(line.head)) {
        ++line.head;
    }
    while (mode != Elide::end && line.tail < shownSize - line.head && line.tail < size - line.head &&
           line.shown.at(shownSize - 1 - line.tail) == rest.at(size - 1 - line.tail)) {
        ++line.tail;
    }
    line.head = qMax(0, qMin(line.head, shownSize - line.tail - 1));
    return line;
}

QList<ElidedLabel::Line> ElidedLabel::layoutLines(int width) const
{
    return layoutLines({m_text, font(), m_maxLines, m_wrap}, width);
}

QList<ElidedLabel::Line> ElidedLabel::layoutLines(const Source &source, int width)
{
    // No lines for an empty text or no width. heightForWidth still reserves one line.
    if (width <= 0 || source.text.isEmpty()) {
        return {};
    }
    if (source.wrap == Wrap::pathSeparators) {
        return pathLines(source, width);
    }
    QTextLayout layout(layoutText(source.text), source.font);
    wrapLayout(layout, source.wrap);
    return breakLines(layout, source, width);
}

QList<ElidedLabel::Line> ElidedLabel::breakLines(QTextLayout &layout, const Source &source, int width)
{
    QList<Line> lines;
    const QString text = layout.text();
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        // Example: with maxLines 1, the very first line is the whole text elided at the end.
        // Source and layout positions agree because layoutText only swaps single characters.
        if (lines.size() == source.maxLines - 1) {
            // The last allowed line takes the rest of the text, elided.
            lines.append(elidedLine(source, line.textStart(), int(text.size()), Elide::end, width));
            break;
        }
        int start = line.textStart();
        int end = start + line.textLength();
        // Leading and trailing whitespace, including the separator that ended the line, is
        // trimmed. Head is the full length, so positions map straight onto the shown text.
        while (start < end && text.at(start).isSpace()) {
            ++start;
        }
        while (end > start && text.at(end - 1).isSpace()) {
            --end;
        }
        lines.append({text.mid(start, end - start), start, end, end - start, 0});
    }
    layout.endLayout();
    return lines;
}

ElidedLabel::ShapedText::ShapedText(const QString &text, const QFont &font, Wrap wrap)
    : m_text(text), m_font(font), m_wrap(wrap)
{
    // Path lines are not laid out by QTextLayout, so a shaped layout cannot serve them.
    Q_ASSERT(wrap != Wrap::pathSeparators);
}

ElidedLabel::ShapedText::~ShapedText() = default;
ElidedLabel::ShapedText::ShapedText(ShapedText &&) noexcept = default;
ElidedLabel::ShapedText &ElidedLabel::ShapedText::operator=(ShapedText &&) noexcept = default;

QStringList ElidedLabel::ShapedText::linesAt(int width)
{
    QStringList lines;
    if (width <= 0 || m_text.isEmpty()) {
        return lines;
    }
    if (!m_layout) {
        // The layout keeps the glyphs it shaped: breaking it again at another width is arithmetic on them.
        m_layout = std::make_unique<QTextLayout>(layoutText(m_text), m_font);
        wrapLayout(*m_layout, m_wrap);
    }
    // An unlimited line count means nothing is ever elided: every line of the text at this width
    // is returned.
    for (const Line &line : breakLines(*m_layout, {m_text, m_font, std::numeric_limits<int>::max(), m_wrap}, width)) {
        lines.append(line.shown);
    }
    return lines;
}

int ElidedLabel::ShapedText::oneLineWidth()
{
    // Once measured, the width is reused; the text, font and wrap are fixed for this object's
    // life.
    if (m_oneLineWidth >= 0) {
        return m_oneLineWidth;
    }
    const auto fits = [this](int width) { return linesAt(width).size() <= 1; };
    // Wider than any screen: if the text is ever one line, it is one there.
    constexpr int far = 1 << 20;
    if (!fits(far)) {
        // If the text is not one line even at a width wider than any screen, it has a forced
        // break, and no width makes it one line.
        m_oneLineWidth = std::numeric_limits<int>::max();
        return m_oneLineWidth;
    }
    // The width the line takes there is close to the answer: search from it, up until the text fits, then down
    // while it still does, and between the last width that did not and the first that did.
    int good = qMax(1, m_layout && m_layout->lineCount() > 0 ? qCeil(m_layout->lineAt(0).naturalTextWidth()) : 1);
    for (int step = 1; !fits(good); step *= 2) {
        good = qMin(far, good + step);
    }
    int bad = good - 1;
    for (int step = 1; bad > 0 && fits(bad); step *= 2) {
        good = bad;
        bad = qMax(0, bad - step);
    }
    while (good - bad > 1) {
        const int middle = bad + (good - bad) / 2;
        (fits(middle) ? good : bad) = middle;
    }
    m_oneLineWidth = good;
    return m_oneLineWidth;
}

QList<ElidedLabel::Line> ElidedLabel::pathLines(const Source &source, int width)
{
    // A line ends after a "/" or at the end of the text.
    const QString &text = source.text;
    QList<int> ends;
    const int size = int(text.size());
    for (int i = 0; i < size; ++i) {
        if (text.at(i) == QLatin1Char('/')) {
            ends.append(i + 1);
        }
    }
    // Example: "/usr/local/lib/x.so" gives ends 1, 5, 11, 15 and 19. A text ending in "/" gets no
    // duplicate end.
    if (ends.isEmpty() || ends.constLast() != size) {
        ends.append(size);
    }
    const QFontMetricsF metrics(source.font);
    const auto fits = [&](int start, int end) {
        return metrics.horizontalAdvance(text.mid(start, end - start)) <= width;
    };
    QList<Line> lines;
    int start = 0;
    qsizetype next = 0;
    while (start < size) {
        if (lines.size() == source.maxLines - 1) {
            lines.append(elidedLine(source, start, size, Elide::path, width));
            break;
        }
        // Each line takes at least one segment and then adds segments while they still fit. A
        // single segment wider than the line is elided in the middle. The last allowed line takes
        // the rest, shortened as a path.
        int end = ends.at(next++);
        while (next < ends.size() && fits(start, ends.at(next))) {
            end = ends.at(next++);
        }
        lines.append(fits(start, end) ? Line{text.mid(start, end - start), start, end, end - start, 0}
                                      : elidedLine(source, start, end, Elide::middle, width));
        start = end;
    }
    return lines;
}

QSize ElidedLabel::sizeHint() const
{
    // Rounded up: a hint a fraction short of the text would elide it at the very width it asked for.
    const int width = qCeil(QFontMetricsF(font()).horizontalAdvance(m_text));
    // The hint is one line tall and at most 400 pixels wide. More lines come only from
    // heightForWidth.
    return {qMin(width, 400), lineHeight()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    // About four average characters, so a layout can squeeze the label far down before it refuses.
    return {fontMetrics().averageCharWidth() * 4, lineHeight()};
}

int ElidedLabel::heightForWidth(int width) const
{
    const qsizetype lines = qMax<qsizetype>(1, layoutLines(width).size());
    return static_cast<int>(lines) * lineHeight();
}

int ElidedLabel::lineHeight() const
{
    const QFontMetricsF metrics(font());
    // Some fonts draw descenders below their declared descent. Measuring the ink of descending
    // glyphs keeps them from being clipped at the bottom of a line.
    const qreal inkBelow = metrics.boundingRect(QStringLiteral("_gjpqy")).bottom();
    return qCeil(qMax(metrics.lineSpacing(), metrics.ascent() + inkBelow));
}

int ElidedLabel::linesTop(qsizetype count) const
{
    // Centres the block of lines vertically; a block taller than the widget starts above its top.
    return (height() - static_cast<int>(count) * lineHeight()) / 2;
}

int ElidedLabel::shownIndex(const Line &line, int position, bool isEnd)
{
    // Example: a line covering 10 to 18 shown as "abc…gh" (head 3, tail 2). Position 12 maps to 2
    // and 17 to 5. Position 14 is hidden: as an end it maps to 4 (after the ellipsis), as a start
    // to 3, so a selection across hidden text covers the ellipsis.
    const int at = qBound(line.start, position, line.end);
    const int shown = int(line.shown.size());
    if (at - line.start <= line.head) {
        return at - line.start;
    }
    if (line.end - at <= line.tail) {
        return shown - (line.end - at);
    }
    return isEnd ? shown - line.tail : line.head;
}

int ElidedLabel::positionAt(const QPointF &point) const
{
    const QList<Line> lines = layoutLines(width());
    if (lines.isEmpty()) {
        return 0;
    }
    // A point above or below the text picks the first or last line.
    const int row = qBound(0, qFloor((point.y() - linesTop(lines.size())) / lineHeight()), int(lines.size()) - 1);
    const Line &line = lines.at(row);
    // The gap between characters nearest to the point.
    const QFontMetricsF metrics(font());
    int nearest = 0;
    qreal distance = qAbs(point.x());
    // The gap inside a surrogate pair is skipped, so a click never lands between its halves. Text
    // is drawn from x = 0, so the prefix widths are the gaps' positions.
    for (int i = 1; i <= line.shown.size(); ++i) {
        if (i < line.shown.size() && line.shown.at(i).isLowSurrogate()) {
            continue;
        }
        const qreal gap = qAbs(metrics.horizontalAdvance(line.shown.left(i)) - point.x());
        if (gap < distance) {
            nearest = i;
            distance = gap;
        }
    }
    const int shown = int(line.shown.size());
    if (nearest <= line.head) {
        return line.start + nearest;
    }
    // Past the ellipsis' first character: after what it stands for.
    return nearest >= shown - line.tail ? line.end - (shown - nearest) : line.end - line.tail;
}

void ElidedLabel::copySelection() const
{
    // With nothing selected the clipboard is left as it is rather than emptied.
    if (const QString selected = selectedText(); !selected.isEmpty()) {
        QGuiApplication::clipboard()->setText(selected);
    }
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor color = m_color.isValid() ? m_color : palette().color(QPalette::WindowText);
    const QList<Line> lines = layoutLines(width());
    const int lineHeight = this->lineHeight();
    const int top = linesTop(lines.size());
    const QFontMetricsF metrics(font());
    const qreal ascent = metrics.ascent();
    const int from = qMin(m_anchor, m_cursor);
    const int to = qMax(m_anchor, m_cursor);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line &line = lines.at(i);
        const int y = top + static_cast<int>(i) * lineHeight;
        const QPointF baseline(0, y + ascent);
        painter.setPen(color);
        painter.drawText(baseline, line.shown);
        // The shown indices come from shownIndex, so a selection reaching into elided text
        // highlights the ellipsis.
        const int first = shownIndex(line, from, false);
        const int last = shownIndex(line, to, true);
        if (from == to || last <= first) {
            continue;
        }
        const qreal left = metrics.horizontalAdvance(line.shown.left(first));
        const QRectF band(left, y, metrics.horizontalAdvance(line.shown.left(last)) - left, lineHeight);
        painter.fillRect(band, palette().color(QPalette::Highlight));
        painter.save();
        // The line is drawn again inside the band in the highlighted-text colour, so only the
        // selected glyphs change colour.
        painter.setClipRect(band);
        painter.setPen(palette().color(QPalette::HighlightedText));
        painter.drawText(baseline, line.shown);
        painter.restore();
    }
}

void ElidedLabel::mousePressEvent(QMouseEvent *event)
{
    if (!m_selectable || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const int at = positionAt(event->position());
    // Shift keeps the existing anchor, so a shift-click extends the selection; a plain click
    // collapses it at the point.
    setSelection((event->modifiers() & Qt::ShiftModifier) ? m_anchor : at, at);
}

void ElidedLabel::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selectable || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Dragging keeps the anchor from the press and moves only the cursor.
    setSelection(m_anchor, positionAt(event->position()));
}

void ElidedLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (m_selectable && event->button() == Qt::LeftButton && clipboard->supportsSelection() &&
        !selectedText().isEmpty()) {
        // X11's middle-click paste takes what the mouse selected.
        clipboard->setText(selectedText(), QClipboard::Selection);
    }
    QWidget::mouseReleaseEvent(event);
}

void ElidedLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_selectable || event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // A double-click selects the whole text, not a word.
    selectAll();
}

void ElidedLabel::keyPressEvent(QKeyEvent *event)
{
    if (!m_selectable) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Only copying, selecting all and moving the selection's cursor are handled. The cursor moves
    // by one UTF-16 unit, and setSelection clamps it at either end.
    const int size = int(m_text.size());
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::SelectNextChar)) {
        setSelection(m_anchor, m_cursor + 1);
    } else if (event->matches(QKeySequence::SelectPreviousChar)) {
        setSelection(m_anchor, m_cursor - 1);
    } else if (event->matches(QKeySequence::SelectStartOfLine) || event->matches(QKeySequence::SelectStartOfDocument)) {
        setSelection(m_anchor, 0);
    } else if (event->matches(QKeySequence::SelectEndOfLine) || event->matches(QKeySequence::SelectEndOfDocument)) {
        setSelection(m_anchor, size);
    } else {
        // Return, Escape and the rest belong to the window.
        QWidget::keyPressEvent(event);
    }
}

void ElidedLabel::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_selectable) {
        QWidget::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    // Copy is disabled with no selection. exec blocks until the menu closes, so the menu can live
    // on the stack.
    QAction *copy = menu.addAction(QStringLiteral("Copy"), this, &ElidedLabel::copySelection);
    copy->setEnabled(!selectedText().isEmpty());
    menu.addAction(QStringLiteral("Select All"), this, &ElidedLabel::selectAll);
    menu.exec(event->globalPos());
}

} // namespace mivolk
