#include "ui/library/global_library_list_view.h"

#include "ui/components/elided_label.h"
#include "ui/components/plain_text.h"
#include "ui/library/global_library_list_accessible.h"
#include "ui/library/library_sheet.h"
#include "ui/pickers/picker_style.h"
#include "ui/style/symbol_icons.h"
#include "ui/style/window_style.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyleOptionButton>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace mivolk {

namespace {

using Text = PickerStyle::Text;
using Tone = PickerStyle::Tone;

constexpr int kRowGap = 6;        // between rows
constexpr int kSourceIndent = 38; // source lines, from the card's leading edge
constexpr int kButtonPadding = 8; // left and right of a button's title

QFont weighted(QFont font, QFont::Weight weight)
{
    font.setWeight(weight);
    return font;
}

// Where everything of one row is drawn, worked out from its presentation and the row's width.
struct RowGeometry {
    struct Source {
        QRect icon;
        QRect path;
        QRect warning;
    };
    QRect card;
    QRect icon;
    QRect name;
    QRect badge;
    QList<std::pair<LibraryEntryAction, QRect>> buttons;
    QList<Source> sources;
    // Every text, as drawn.
    QList<GlobalLibraryRowText> texts;
    // The row's whole height, the gaps to the rows next to it included.
    int height = 0;
    // When every text is on one line and each path and the badge beside its text: by how many pixels the row could be
    // narrower and stay so (and as tall), as it could be any wider; -1 when it is not so.
    int slack = -1;
};

struct RowFonts {
    QFont name;
    QFont meta;
    QFont badge;
    QFont button;
    QFont sourceLabel;
    QFont sourcePath;

    explicit RowFonts(const QFont &base)
        : name(weighted(PickerStyle::font(Text::body, base), QFont::Medium)),
          meta(weighted(PickerStyle::font(Text::caption, base), QFont::Medium)),
          badge(weighted(PickerStyle::font(Text::caption2, base), QFont::Medium)),
          button(PickerStyle::font(Text::caption, base)), sourceLabel(meta),
          sourcePath(PickerStyle::font(Text::caption, base))
    {
    }
};

// The fonts of a row and the sizes that follow from them alone.
struct RowStyle {
    QFont base; // what the rest follows from
    RowFonts fonts;
    int nameHeight;
    int metaLineHeight;
    int badgeHeight;
    int buttonHeight;
    int sourceLineHeight;
    std::array<int, 4> buttonWidths; // by LibraryEntryAction

    explicit RowStyle(const QFont &base)
        : base(base), fonts(base), nameHeight(QFontMetrics(fonts.name).height()),
          metaLineHeight(QFontMetrics(fonts.meta).height()), badgeHeight(QFontMetrics(fonts.badge).height() + 4),
          buttonHeight(QFontMetrics(fonts.button).height() + 8),
          sourceLineHeight(
              std::max({QFontMetrics(fonts.sourcePath).height(), QFontMetrics(fonts.sourceLabel).height(), 14})),
          buttonWidths{}
    {
        for (const LibraryEntryAction action : {LibraryEntryAction::move, LibraryEntryAction::copy,
                                                LibraryEntryAction::remove, LibraryEntryAction::manage}) {
            buttonWidths.at(size_t(action)) =
                QFontMetrics(fonts.button).horizontalAdvance(buttonTitle(action)) + 2 * kButtonPadding;
        }
    }
};

// A text rows show whole, broken between words where it must. A hyphenated name such as a project's stays whole on a
// line where it fits: the lines break at spaces, inside a word only when it is wider than a line. The text is shaped
// once: at another width its lines are worked out again from its glyphs, at any width that holds it on one line they
// are known without any work, and the last width's lines are kept for the next row that shows the same text.
class WholeText {
public:
    // Lines of the text and the width each is drawn in: a little slack over the measured width, so that the last
    // glyph never turns into an ellipsis.
    struct Lines {
        QStringList texts;
        QList<int> widths;
    };

    WholeText(const QString &text, const QFont &font)
        : m_font(font), m_shaped(unbroken(text), font, ElidedLabel::Wrap::words),
          m_oneLineWidth(m_shaped.oneLineWidth())
    {
        if (m_oneLineWidth != std::numeric_limits<int>::max()) {
            m_oneLine = lines(m_oneLineWidth);
        }
    }

    // The least width at which the text is one line, as lines() takes it.
    int oneLineWidth() const { return m_oneLineWidth; }

    Lines lines(int width)
    {
        width = std::max(1, width);
        if (width >= m_oneLineWidth && !m_oneLine.texts.isEmpty()) {
            return m_oneLine;
        }
        if (m_last.first != width) {
            QStringList texts = m_shaped.linesAt(width);
            if (texts.isEmpty()) {
                texts.append(QString());
            }
            Lines lines;
            for (QString &line : texts) {
                line.replace(kUnbreakable, kHyphen);
                lines.widths.append(drawnWidth(line));
            }
            lines.texts = std::move(texts);
            m_last = {width, std::move(lines)};
        }
        return m_last.second;
    }

private:
    static constexpr QChar kHyphen{u'-'};
    static constexpr QChar kUnbreakable{u'\u2011'};

    static QString unbroken(QString text) { return text.replace(kHyphen, kUnbreakable); }

    int drawnWidth(const QString &line)
    {
        auto found = m_drawnWidths.constFind(line);
        if (found == m_drawnWidths.constEnd()) {
            found = m_drawnWidths.insert(line, QFontMetrics(m_font).horizontalAdvance(line) + 2);
        }
        return *found;
    }

    QFont m_font;
    ElidedLabel::ShapedText m_shaped;
    int m_oneLineWidth;
    Lines m_oneLine; // its line where it is one
    std::pair<int, Lines> m_last{-1, {}};
    // Each line the text has been broken into at some width, by the width it is drawn in.
    QHash<QString, int> m_drawnWidths;
};

// The texts of the rows, measured in one style: each text once, however many rows show it (most rows of a list share
// their provider and category, and the place of their sources).
class RowTexts {
public:
    explicit RowTexts(const QFont &base) : style(base) {}

    const RowStyle style;

    std::shared_ptr<WholeText> metadata(const QString &text) { return shared(m_metadata, text, style.fonts.meta); }
    std::shared_ptr<WholeText> sourceLabel(const QString &text)
    {
        return shared(m_sourceLabels, text, style.fonts.sourceLabel);
    }
    int badgeWidth(const QString &text)
    {
        auto found = m_badgeWidths.constFind(text);
        if (found == m_badgeWidths.constEnd()) {
            found = m_badgeWidths.insert(text, QFontMetrics(style.fonts.badge).horizontalAdvance(text) + 12);
        }
        return *found;
    }

    // Lets go of the texts no row shows any more.
    void forgetUnshown()
    {
        for (auto *texts : {&m_metadata, &m_sourceLabels}) {
            texts->removeIf([](const auto &entry) { return entry.value().use_count() == 1; });
        }
    }

private:
    using Texts = QHash<QString, std::shared_ptr<WholeText>>;

    static std::shared_ptr<WholeText> shared(Texts &texts, const QString &text, const QFont &font)
    {
        std::shared_ptr<WholeText> &found = texts[text];
        if (!found) {
            found = std::make_shared<WholeText>(text, font);
        }
        return found;
    }

    Texts m_metadata;
    Texts m_sourceLabels;
    QHash<QString, int> m_badgeWidths;
};

// What a row's texts measure in the list's font, kept while the row and the font stay: all its layout needs at any
// width but the name and the paths as drawn, which only the rows drawn need.
struct RowMeasure {
    struct Source {
        std::shared_ptr<WholeText> label;
        int pathMinimumWidth;
    };

    RowMeasure(const LibraryEntryRowPresentation &row, RowTexts &texts)
        : meta(texts.metadata(row.primaryMetadata)), badgeWidth(texts.badgeWidth(row.badge.text)),
          metaText(row.primaryMetadata), badgeText(row.badge.text), actions(row.actions), lines(row.sources)
    {
        sources.reserve(size_t(row.sources.size()));
        for (const LibraryEntryRowPresentation::SourceLine &source : row.sources) {
            sources.push_back({texts.sourceLabel(source.label),
                               ElidedLabel::shortenedPathMinimumWidth(source.path, texts.style.fonts.sourcePath)});
        }
    }

    // Whether this measures the row as it is now: what its height follows from is the same.
    bool measures(const LibraryEntryRowPresentation &row) const
    {
        return row.primaryMetadata == metaText && row.badge.text == badgeText && row.actions == actions &&
               row.sources == lines;
    }

    std::shared_ptr<WholeText> meta;
    int badgeWidth;
    std::vector<Source> sources;
    // What was measured.
    QString metaText;
    QString badgeText;
    QList<LibraryEntryAction> actions;
    QList<LibraryEntryRowPresentation::SourceLine> lines;
    // The row's height at the last width it was laid out at: {width, height}.
    std::pair<int, int> height{-1, 0};
    // The least width from which on the row keeps every text on one line, and its height there; a row that has not
    // been laid out so has none.
    int compactWidth = std::numeric_limits<int>::max();
    int compactHeight = 0;
};

// How much of a row's layout is worked out: its height alone (every row, at each width), or everything as drawn (the
// rows on screen and those asked about).
enum class Detail { height, drawn };

// Lays a row out in the width of `rect` from its top: a row takes the height its texts need at that width.
RowGeometry layoutRow(const QRect &rect, const RowStyle &style, const LibraryEntryRowPresentation &row,
                      RowMeasure &measure, Detail detail)
{
    using Part = GlobalLibraryRowText::Part;
    const RowFonts &fonts = style.fonts;
    const bool drawn = detail == Detail::drawn;
    RowGeometry g;
    // What the row could lose of its width with its texts as they are; every room below is measured in pixels of
    // the row's width, which each follows one for one.
    int slack = std::numeric_limits<int>::max();
    const auto keep = [&slack](bool kept, int room) { slack = kept ? std::min(slack, room) : -1; };
    const int cardTop = rect.top() + kRowGap / 2;
    const int innerLeft = rect.left() + 12;
    const int innerRight = rect.right() - 12;
    const int innerTop = cardTop + 8;

    // The buttons, from the trailing edge, 6 apart.
    int right = innerRight;
    const int height = style.buttonHeight;
    QList<std::pair<LibraryEntryAction, QRect>> buttons;
    for (auto action = row.actions.crbegin(); action != row.actions.crend(); ++action) {
        const int width = style.buttonWidths.at(size_t(*action));
        buttons.prepend({*action, QRect(right - width + 1, innerTop, width, height)});
        right -= width + 6;
    }
    g.buttons = buttons;
    const int textRight = (buttons.isEmpty() ? innerRight : buttons.first().second.left() - 8);

    g.icon = QRect(innerLeft, innerTop, 24, style.nameHeight);
    const int textLeft = g.icon.right() + 1 + 10;
    g.name = QRect(textLeft, innerTop, textRight - textLeft, style.nameHeight);
    if (drawn) {
        g.texts.append({Part::name, -1,
                        QFontMetrics(fonts.name).elidedText(row.name, Qt::ElideRight, std::max(0, g.name.width())),
                        g.name, fonts.name});
    }

    // The provider and category read whole, over as many lines as they need, with the badge after the last one, or
    // under it when there is no room beside it.
    const int badgeWidth = measure.badgeWidth;
    const int badgeHeight = style.badgeHeight;
    const int metaLineHeight = style.metaLineHeight;
    const WholeText::Lines meta = measure.meta->lines(g.name.width() - 2);
    const QStringList &metaLines = meta.texts;
    keep(metaLines.size() == 1, g.name.width() - 2 - measure.meta->oneLineWidth());
    int top = g.name.bottom() + 1 + 4;
    for (qsizetype i = 0; i < metaLines.size(); ++i) {
        QRect line(textLeft, top, meta.widths.at(i), metaLineHeight);
        if (i == metaLines.size() - 1) {
            const bool beside = line.right() + 6 + badgeWidth <= textRight;
            keep(beside, textRight - (line.right() + 6 + badgeWidth));
            if (beside) {
                line.setHeight(std::max(metaLineHeight, badgeHeight));
            }
            g.badge = beside ? QRect(line.right() + 1 + 6, line.top() + (line.height() - badgeHeight) / 2, badgeWidth,
                                     badgeHeight)
                             : QRect(textLeft, line.bottom() + 1 + 4, badgeWidth, badgeHeight);
        }
        if (drawn) {
            g.texts.append({Part::metadata, -1, metaLines.at(i), line, fonts.meta});
        }
        top = line.bottom() + 1;
    }
    top = std::max(top, g.badge.bottom() + 1);
    if (drawn) {
        g.texts.append({Part::badge, -1, row.badge.text, g.badge, fonts.badge});
    }
    top = std::max(top, innerTop + height);

    const int lineHeight = style.sourceLineHeight;
    for (qsizetype i = 0; i < row.sources.size(); ++i) {
        const LibraryEntryRowPresentation::SourceLine &source = row.sources.at(i);
        RowMeasure::Source &measured = measure.sources.at(size_t(i));
        top += 8;
        RowGeometry::Source s;
        s.icon = QRect(rect.left() + kSourceIndent, top, 14, lineHeight);
        const int left = s.icon.right() + 1 + 8;
        int lineRight = innerRight;
        if (source.isMissing) {
            s.warning = QRect(innerRight - 13, top, 14, lineHeight);
            lineRight = s.warning.left() - 8;
        }
        const int available = std::max(1, lineRight - left + 1);
        // The place reads whole; its path follows on the same line when it shows there with its file name and the
        // folder holding it, else on a line of its own under it.
        const WholeText::Lines label = measured.label->lines(available - 2);
        const QStringList &labelLines = label.texts;
        keep(labelLines.size() == 1, available - 2 - measured.label->oneLineWidth());
        int labelRight = left - 1;
        for (qsizetype l = 0; l < labelLines.size(); ++l) {
            const QRect line(left, top + int(l) * lineHeight, label.widths.at(l), lineHeight);
            if (drawn) {
                g.texts.append({Part::sourceLabel, int(i), labelLines.at(l), line, fonts.sourceLabel});
            }
            labelRight = line.right();
        }
        const int besideLeft = labelRight + 1 + 8;
        const bool beside = labelLines.size() == 1 && lineRight - besideLeft + 1 >= measured.pathMinimumWidth;
        keep(beside, lineRight - besideLeft + 1 - measured.pathMinimumWidth);
        const int labelBottom = top + int(labelLines.size()) * lineHeight;
        s.path = beside ? QRect(besideLeft, top, lineRight - besideLeft + 1, lineHeight)
                        : QRect(left, labelBottom, available, lineHeight);
        if (drawn) {
            g.texts.append({Part::sourcePath, int(i),
                            ElidedLabel::shortenedPath(source.path, fonts.sourcePath, s.path.width()), s.path,
                            fonts.sourcePath});
        }
        g.sources.append(s);
        top = s.path.bottom() + 1;
    }
    g.card = QRect(rect.left(), cardTop, rect.width(), top + 8 - cardTop);
    g.height = g.card.bottom() + 1 + kRowGap / 2 - rect.top();
    g.slack = slack;
    return g;
}

void drawSymbol(QPainter *painter, const QString &name, int size, const QColor &color, const QRect &frame)
{
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = SymbolIcons::pixmap(name, size, color, ratio);
    painter->drawPixmap(QPoint(frame.center().x() - size / 2, frame.center().y() - size / 2), pixmap);
}

} // namespace

// Draws a row from its presentation and runs its buttons.
class GlobalLibrarySettingsListView::RowDelegate final : public QStyledItemDelegate {
public:
    RowDelegate(GlobalLibrarySettingsListView &view, QObject *parent) : QStyledItemDelegate(parent), m_view(view) {}

    // Where everything of a row is drawn in `rect`, in the list's font or the one given.
    RowGeometry geometry(const QRect &rect, int row) const { return geometry(rect, row, m_view.m_list->font()); }
    RowGeometry geometry(const QRect &rect, int row, const QFont &font) const
    {
        RowTexts &texts = textsIn(font);
        const LibraryEntryRowPresentation &presentation = m_view.m_model->presentationAt(row);
        return layoutRow(rect, texts.style, presentation, measure(row, presentation, texts), Detail::drawn);
    }

    // How tall a row is at the given width.
    int height(int row, int width) const
    {
        RowTexts &texts = textsIn(m_view.m_list->font());
        const LibraryEntryRowPresentation &presentation = m_view.m_model->presentationAt(row);
        RowMeasure &measured = measure(row, presentation, texts);
        if (width >= measured.compactWidth) {
            return measured.compactHeight;
        }
        if (measured.height.first != width) {
            const RowGeometry g = layoutRow(QRect(0, 0, width, 0), texts.style, presentation, measured, Detail::height);
            measured.height = {width, g.height};
            if (g.slack >= 0) {
                // As tall at any width from there on: a width change costs the row nothing.
                measured.compactWidth = width - g.slack;
                measured.compactHeight = g.height;
            }
        }
        return measured.height.second;
    }

    // Keeps the measures of the first `count` rows only, and of the texts they show: the list holds no more.
    void keepRows(int count) const
    {
        if (m_measures.size() > size_t(count)) {
            m_measures.resize(size_t(count));
        }
        if (m_texts) {
            m_texts->forgetUnshown();
        }
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        // A row spans the list: the view lays its rows out afresh whenever its width changes.
        const int width = m_view.m_list->viewport()->width();
        return {width, height(index.row(), width)};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        using Part = GlobalLibraryRowText::Part;
        const RowGeometry g = geometry(option.rect, index.row(), option.font);
        const LibraryEntryRowPresentation &row = m_view.m_model->presentationAt(index.row());
        const RowFonts &fonts = textsIn(option.font).style.fonts;
        // The list itself is see-through (a style sheet): the rows take the view's own colours.
        const QPalette &palette = m_view.palette();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(g.card), 8, 8);
        painter->fillPath(card, palette.color(QPalette::Base));
        if (option.state.testFlag(QStyle::State_HasFocus)) {
            // The row the keyboard is on, inside the card so the gap to the next row keeps it whole.
            painter->setPen(QPen(WindowStyle::focusRingColor(palette, palette.color(QPalette::Base)), 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(g.card).adjusted(1, 1, -1, -1), 7, 7);
        }

        drawSymbol(painter, row.categorySymbol, 14, SystemColors::named(row.categoryColor), g.icon);
        QPainterPath badge;
        badge.addRoundedRect(QRectF(g.badge), g.badge.height() / 2.0, g.badge.height() / 2.0);
        painter->fillPath(badge, libraryColor(row.badge.colorName, palette));
        const QColor blue = SystemColors::named(QStringLiteral("blue"));
        for (const GlobalLibraryRowText &text : g.texts) {
            QColor color = PickerStyle::color(Tone::secondary, palette);
            switch (text.part) {
            case Part::name:
                color = PickerStyle::color(Tone::primary, palette);
                break;
            case Part::badge:
                color = Qt::white;
                break;
            case Part::sourceLabel:
                color = row.sources.at(text.source).isGlobal ? blue : PickerStyle::color(Tone::primary, palette);
                break;
            case Part::metadata:
            case Part::sourcePath:
                break;
            }
            painter->setFont(text.font);
            painter->setPen(color);
            painter->drawText(
                text.rect, (text.part == Part::badge ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter), text.text);
        }

        // The button that has the keyboard: only the current row's, while the list has the focus.
        const int focused = option.state.testFlag(QStyle::State_HasFocus) ? m_view.m_list->focusedActionIndex() : -1;
        for (qsizetype i = 0; i < g.buttons.size(); ++i) {
            const auto &[action, rect] = g.buttons.at(i);
            QStyleOptionButton button;
            button.rect = rect;
            button.text = buttonTitle(action);
            button.state = QStyle::State_Enabled | QStyle::State_Raised;
            if (i == focused) {
                button.state |= QStyle::State_HasFocus;
            }
            button.palette = palette;
            if (action == LibraryEntryAction::remove) {
                button.palette.setColor(QPalette::ButtonText, SystemColors::named(QStringLiteral("red")));
            }
            button.fontMetrics = QFontMetrics(fonts.button);
            painter->setFont(fonts.button);
            m_view.style()->drawControl(QStyle::CE_PushButton, &button, painter, &m_view);
            if (i == focused) {
                // A ring outside the button, on the card: what a style draws for focus is too faint to rely on.
                painter->setPen(QPen(WindowStyle::focusRingColor(palette, palette.color(QPalette::Base)), 2));
                painter->setBrush(Qt::NoBrush);
                painter->drawRoundedRect(QRectF(rect).adjusted(-1, -1, 1, 1), 4, 4);
            }
        }

        for (qsizetype i = 0; i < row.sources.size(); ++i) {
            const auto &source = row.sources.at(i);
            const auto &s = g.sources.at(i);
            drawSymbol(painter, source.isGlobal ? QStringLiteral("globe") : QStringLiteral("folder"), 10,
                       source.isGlobal ? blue : SystemColors::named(QStringLiteral("green")), s.icon);
            if (source.isMissing) {
                drawSymbol(painter, QStringLiteral("exclamationmark.triangle"), 10,
                           SystemColors::named(QStringLiteral("orange")), s.warning);
            }
        }
        painter->restore();
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        if (event->type() != QEvent::MouseButtonRelease) {
            return false;
        }
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const RowGeometry g = geometry(option.rect, index.row(), option.font);
        for (const auto &[action, rect] : g.buttons) {
            if (rect.contains(mouse->position().toPoint())) {
                m_view.trigger(index.row(), action);
                return true;
            }
        }
        return false;
    }

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        const RowGeometry g = geometry(option.rect, index.row(), option.font);
        const LibraryEntryRowPresentation &row = m_view.m_model->presentationAt(index.row());
        if (g.name.contains(event->pos())) {
            QToolTip::showText(event->globalPos(), PlainText::toolTip(row.name), view);
            return true;
        }
        for (qsizetype i = 0; i < g.sources.size(); ++i) {
            if (g.sources.at(i).path.contains(event->pos())) {
                QToolTip::showText(event->globalPos(), PlainText::toolTip(row.sources.at(i).path), view);
                return true;
            }
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

private:
    // The texts measured in the font given; a new font measures every row again.
    RowTexts &textsIn(const QFont &font) const
    {
        if (!m_texts || m_texts->style.base != font) {
            m_measures.clear();
            m_texts.emplace(font);
        }
        return *m_texts;
    }

    RowMeasure &measure(int row, const LibraryEntryRowPresentation &presentation, RowTexts &texts) const
    {
        if (m_measures.size() <= size_t(row)) {
            m_measures.resize(size_t(row) + 1);
        }
        std::unique_ptr<RowMeasure> &measured = m_measures.at(size_t(row));
        if (!measured || !measured->measures(presentation)) {
            measured = std::make_unique<RowMeasure>(presentation, texts);
        }
        return *measured;
    }

    GlobalLibrarySettingsListView &m_view;
    mutable std::optional<RowTexts> m_texts;
    // Each row's measures in that font, by row; a row measured for other texts is measured again.
    mutable std::vector<std::unique_ptr<RowMeasure>> m_measures;
};

GlobalLibraryRowsView::GlobalLibraryRowsView(GlobalLibrarySettingsListView &owner, QWidget *parent)
    : QListView(parent), m_owner(owner)
{
    installGlobalLibraryRowsAccessibility();
    setFocusPolicy(Qt::StrongFocus);
}

int GlobalLibraryRowsView::focusedActionIndex() const
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || current.row() >= m_owner.model().rowCount()) {
        return -1;
    }
    // The buttons follow the entry and the actions offered, which may change under a kept place.
    const auto count = int(m_owner.model().presentationAt(current.row()).actions.size());
    return count == 0 ? -1 : std::min(m_focusedAction, count - 1);
}

void GlobalLibraryRowsView::keyPressEvent(QKeyEvent *event)
{
    const int focused = focusedActionIndex();
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain) {
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
            // The rows stack top to bottom: sideways only ever means the buttons.
            if (focused >= 0) {
                focusAction(focused + (event->key() == Qt::Key_Left ? -1 : 1));
            }
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (focused >= 0) {
                const int row = currentIndex().row();
                m_owner.trigger(row, m_owner.model().presentationAt(row).actions.at(focused));
                event->accept();
                return;
            }
            break;
        default:
            break;
        }
    }
    QListView::keyPressEvent(event);
}

void GlobalLibraryRowsView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // Each row starts at its first button.
    m_focusedAction = 0;
    QListView::currentChanged(current, previous);
}

void GlobalLibraryRowsView::rowsChanged()
{
    m_rowsHeights.clear();
    updateGeometry();
}

QSize GlobalLibraryRowsView::sizeHint() const
{
    const int width = QListView::sizeHint().width();
    return {width, heightForWidth(this->width() > 0 ? this->width() : width)};
}

int GlobalLibraryRowsView::heightForWidth(int width) const
{
    const int frame = 2 * frameWidth();
    const int rowsWidth = width - frame;
    const auto known = std::find_if(m_rowsHeights.cbegin(), m_rowsHeights.cend(),
                                    [rowsWidth](const std::pair<int, int> &entry) { return entry.first == rowsWidth; });
    if (known != m_rowsHeights.cend()) {
        return known->second + frame;
    }
    int height = 0;
    for (int row = 0; row < m_owner.model().rowCount(); ++row) {
        height += m_owner.rowHeight(row, rowsWidth);
    }
    constexpr qsizetype kWidthsKept = 4;
    m_rowsHeights.prepend({rowsWidth, height});
    m_rowsHeights.resize(std::min(m_rowsHeights.size(), kWidthsKept));
    return height + frame;
}

void GlobalLibraryRowsView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    QListView::scrollTo(index, hint);
    for (QWidget *ancestor = parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        auto *pane = qobject_cast<QScrollArea *>(ancestor);
        if (pane == nullptr || pane->widget() == nullptr || !pane->widget()->isAncestorOf(this)) {
            continue;
        }
        const QRect row = visualRect(index);
        if (!row.isEmpty()) {
            const QPoint centre = viewport()->mapTo(pane->widget(), row.center());
            // Margins of half the row and a pixel from its centre take in its last line of pixels too.
            pane->ensureVisible(centre.x(), centre.y(), row.width() / 2, row.height() / 2 + 1);
        }
        return;
    }
}

void GlobalLibraryRowsView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // The rows' heights follow the width (their texts wrap), and they span it: lay them out again at once, or they
    // would keep the width they had and run past the edge.
    if (event->size().width() != event->oldSize().width()) {
        doItemsLayout();
    }
}

void GlobalLibraryRowsView::changeEvent(QEvent *event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        rowsChanged();
        doItemsLayout();
    }
}

void GlobalLibraryRowsView::focusAction(int index)
{
    const int row = currentIndex().row();
    const auto count = int(m_owner.model().presentationAt(row).actions.size());
    index = std::clamp(index, 0, count - 1);
    if (index == focusedActionIndex()) {
        return;
    }
    m_focusedAction = index;
    update(currentIndex());
    announceFocusedRowButton(*this, row, index);
}

GlobalLibrarySettingsListView::GlobalLibrarySettingsListView(ProviderTargetPaths paths, QWidget *parent)
    : QWidget(parent), m_model(new GlobalLibraryListModel(std::move(paths), GlobalLibraryListModel::kPageSize,
                                                          GlobalLibraryListModel::kPageSize, this))
{
    setObjectName(QStringLiteral("GlobalLibrarySettingsListView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    m_title = PickerStyle::label(QString(), Text::headline, Tone::primary, this);
    m_title->setObjectName(QStringLiteral("libraryTitle"));
    header->addWidget(m_title);
    header->addStretch(1);
    m_count = PickerStyle::label(QString(), Text::caption, Tone::secondary, this);
    m_count->setObjectName(QStringLiteral("libraryCount"));
    header->addWidget(m_count);
    column->addLayout(header);

    m_stack = new QStackedWidget(this);
    auto *loading = new QWidget(m_stack);
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->setSpacing(12);
    loadingColumn->addStretch(1);
    auto *spinner = new QProgressBar(loading);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(96, 8);
    loadingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    loadingColumn->addWidget(
        PickerStyle::label(QStringLiteral("Loading library..."), Text::caption, Tone::secondary, loading), 0,
        Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    m_stack->addWidget(loading);

    auto *empty = new QWidget(m_stack);
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setSpacing(10);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(
        PickerStyle::symbol(QStringLiteral("tray"), 34, PickerStyle::color(Tone::secondary, palette()), empty), 0,
        Qt::AlignHCenter);
    auto *emptyTitle =
        PickerStyle::label(QStringLiteral("No components found"), Text::subheadline, Tone::primary, empty);
    emptyTitle->setFont(weighted(emptyTitle->font(), QFont::Medium));
    emptyColumn->addWidget(emptyTitle, 0, Qt::AlignHCenter);
    auto *emptyText = PickerStyle::label(QStringLiteral("Global Intake and Shared Projects contain no matching items."),
                                         Text::caption, Tone::secondary, empty);
    emptyText->setWordWrap(true);
    emptyText->setAlignment(Qt::AlignHCenter);
    emptyColumn->addWidget(emptyText);
    emptyColumn->addStretch(1);
    m_stack->addWidget(empty);

    auto *listPage = new QWidget(m_stack);
    auto *listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(8);
    m_list = new GlobalLibraryRowsView(*this, listPage);
    m_list->setObjectName(QStringLiteral("libraryRows"));
    m_list->setModel(m_model);
    m_delegate = new RowDelegate(*this, m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    listColumn->addWidget(m_list);
    m_loadNext = new QPushButton(listPage);
    m_loadNext->setObjectName(QStringLiteral("loadNextButton"));
    m_loadNext->setAutoDefault(false);
    connect(m_loadNext, &QPushButton::clicked, m_model, &GlobalLibraryListModel::loadNext);
    listColumn->addWidget(m_loadNext, 0, Qt::AlignHCenter);
    listColumn->addStretch(1);
    m_stack->addWidget(listPage);
    const auto keepRows = [this] { m_delegate->keepRows(m_model->rowCount()); };
    connect(m_model, &GlobalLibraryListModel::modelReset, m_delegate, keepRows);
    connect(m_model, &GlobalLibraryListModel::rowsRemoved, m_delegate, keepRows);
    connect(m_model, &GlobalLibraryListModel::modelReset, m_list, &GlobalLibraryRowsView::rowsChanged);
    connect(m_model, &GlobalLibraryListModel::rowsInserted, m_list, &GlobalLibraryRowsView::rowsChanged);
    connect(m_model, &GlobalLibraryListModel::rowsRemoved, m_list, &GlobalLibraryRowsView::rowsChanged);
    connect(m_model, &GlobalLibraryListModel::dataChanged, m_list, &GlobalLibraryRowsView::rowsChanged);
    column->addWidget(m_stack, 1);

    connect(m_model, &GlobalLibraryListModel::stateChanged, this, &GlobalLibrarySettingsListView::refresh);
    refresh();
}

GlobalLibrarySettingsListView::~GlobalLibrarySettingsListView() = default;

void GlobalLibrarySettingsListView::setTitle(const QString &title)
{
    m_title->setText(title);
}

void GlobalLibrarySettingsListView::setItems(const QList<LibraryManagementItem> &items)
{
    m_model->setItems(items);
}

void GlobalLibrarySettingsListView::setLoading(bool loading)
{
    m_model->setLoading(loading);
}

void GlobalLibrarySettingsListView::setFilter(const GlobalLibraryListFilter &filter)
{
    m_model->setFilter(filter);
}

void GlobalLibrarySettingsListView::setActions(GlobalLibraryListActions actions)
{
    m_actions = std::move(actions);
    m_model->setActionsOffered({bool(m_actions.onMoveToProject), bool(m_actions.onCopyToProject),
                                bool(m_actions.onRemoveFromProject), bool(m_actions.onManageCombinedItem)});
    m_list->rowsChanged();
    m_list->doItemsLayout();
}

GlobalLibrarySettingsListView::Page GlobalLibrarySettingsListView::page() const
{
    return Page(m_stack->currentIndex());
}

QStringList GlobalLibrarySettingsListView::shownNames() const
{
    QStringList names;
    if (page() != Page::list) {
        return names;
    }
    for (int row = 0; row < m_model->rowCount(); ++row) {
        names.append(m_model->itemAt(row).matchKey.normalizedName);
    }
    return names;
}

void GlobalLibrarySettingsListView::refresh()
{
    const int count = m_model->displayCount();
    m_count->setText(QStringLiteral("%1 items").arg(count));
    m_count->setVisible(count > 0);
    if (m_model->isLoading()) {
        m_stack->setCurrentIndex(int(Page::loading));
    } else {
        m_stack->setCurrentIndex(int(count == 0 ? Page::empty : Page::list));
    }
    const int next = m_model->loadNextCount();
    m_loadNext->setText(QStringLiteral("Load next %1").arg(next));
    m_loadNext->setVisible(next > 0);
}

QRect GlobalLibrarySettingsListView::actionRect(int row, LibraryEntryAction action) const
{
    const QRect rect = m_list->visualRect(m_model->index(row));
    for (const auto &[shown, area] : m_delegate->geometry(rect, row).buttons) {
        if (shown == action) {
            return area;
        }
    }
    return {};
}

int GlobalLibrarySettingsListView::rowHeight(int row, int width) const
{
    return m_delegate->height(row, width);
}

QRect GlobalLibrarySettingsListView::sourcePathRect(int row, int source) const
{
    return m_delegate->geometry(m_list->visualRect(m_model->index(row)), row).sources.value(source).path;
}

QList<GlobalLibraryRowText> GlobalLibrarySettingsListView::shownTexts(int row) const
{
    return m_delegate->geometry(m_list->visualRect(m_model->index(row)), row).texts;
}

QString GlobalLibrarySettingsListView::shownSourcePath(int row, int source) const
{
    for (const GlobalLibraryRowText &text : shownTexts(row)) {
        if (text.part == GlobalLibraryRowText::Part::sourcePath && text.source == source) {
            return text.text;
        }
    }
    return {};
}

std::optional<LibraryEntryAction> GlobalLibrarySettingsListView::focusedAction() const
{
    const int focused = m_list->focusedActionIndex();
    if (focused < 0) {
        return std::nullopt;
    }
    return m_model->presentationAt(m_list->currentIndex().row()).actions.at(focused);
}

void GlobalLibrarySettingsListView::trigger(int row, LibraryEntryAction action)
{
    const LibraryManagementItem item = m_model->itemAt(row);
    QMetaObject::invokeMethod(
        this, [this, item, action] { run(item, action); }, Qt::QueuedConnection);
}

void GlobalLibrarySettingsListView::run(const LibraryManagementItem &item, LibraryEntryAction action)
{
    std::function<void(const LibraryManagementItem &)> run;
    switch (action) {
    case LibraryEntryAction::move:
        run = m_actions.onMoveToProject;
        break;
    case LibraryEntryAction::copy:
        run = m_actions.onCopyToProject;
        break;
    case LibraryEntryAction::remove:
        run = m_actions.onRemoveFromProject;
        break;
    case LibraryEntryAction::manage:
        run = m_actions.onManageCombinedItem;
        break;
    }
    if (run) {
        run(item);
    }
}

} // namespace mivolk
