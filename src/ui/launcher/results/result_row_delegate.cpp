/*
 * Paints the launcher's rows from ResultListModel: title rows as a tinted strip with an elided
 * title, and result rows as a selection or hover background, an icon, trailing items and a title
 * with a subtitle. The static rowHeight, headerHeight and paintHeader are also used by the list
 * view to size itself and to paint its pinned title, so a change to Metrics or to the header
 * constants changes list heights too. paintRow places its trailing items from the right edge
 * leftwards through takeFromRight, then splits what width is left between title and subtitle.
 * Titles, subtitles, provider names, accessory text, emoji and section titles pass through
 * singleLineText first.
 */
#include "ui/launcher/results/result_row_delegate.h"

#include "launcher/launcher_keys.h"
#include "ui/launcher/results/result_list_model.h"
#include "ui/launcher/results/result_style.h"
#include "ui/style/window_style.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>

#include <cmath>

namespace mivolk {

namespace {

// Longer text is cut to this many characters before it is measured and elided.
constexpr qsizetype kMaxShownLength = 400;
constexpr int kHeaderFontSize = 12;
constexpr int kHeaderInsetH = 16;
constexpr int kHeaderInsetV = 8;

using namespace ResultStyle;

// Draws text elided at the right into rect, clipped to it, and answers the width used.
qreal drawElided(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font, const QColor &color)
{
    // Zero width or empty text draws nothing and reports 0, so the caller places nothing after it.
    if (rect.width() <= 0 || text.isEmpty()) {
        return 0;
    }
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, rect.width());
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter.restore();
    // The width of the elided text, capped at the rect, lets the caller start the subtitle right
    // after the title's real end.
    return std::min(rect.width(), metrics.horizontalAdvance(shown));
}

qreal textWidth(const QString &text, const QFont &font)
{
    // Rounded up to whole pixels so the measured box holds the text.
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
}

QImage imageFrom(const QVariant &value, int side, qreal dpr)
{
    // Only a value that really holds a QIcon is rendered at side by side for the ratio; pixmaps
    // and images are used as they are, and any other type gives a null image, which drawFitted
    // skips.
    if (value.canConvert<QIcon>() && value.metaType() == QMetaType::fromType<QIcon>()) {
        return value.value<QIcon>().pixmap(QSize(side, side), dpr).toImage();
    }
    if (value.metaType() == QMetaType::fromType<QPixmap>()) {
        return value.value<QPixmap>().toImage();
    }
    if (value.metaType() == QMetaType::fromType<QImage>()) {
        return value.value<QImage>();
    }
    return {};
}

void drawFitted(QPainter &painter, const QRectF &box, const QImage &image)
{
    if (image.isNull()) {
        return;
    }
    // The logical size is the image's size divided by its pixel ratio, scaled to fit the box and
    // centred. For example, a 40×20 image in a 20×20 box draws 20×10 with 5 pixels above and
    // below.
    QSizeF size = QSizeF(image.size()) / image.devicePixelRatio();
    size.scale(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                        size.height());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

} // namespace

QString singleLineText(const QString &text)
{
    // If the cut leaves a high surrogate last, it is dropped so that no half of a surrogate pair
    // is drawn.
    QString out = text.size() > kMaxShownLength ? text.left(kMaxShownLength) : text;
    if (out.size() == kMaxShownLength && out.back().isHighSurrogate()) {
        out.chop(1);
    }
    for (QChar &c : out) {
        // Control characters such as newlines and tabs, and the Unicode line and paragraph
        // separators, become spaces, so the text stays on one line.
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            c = QLatin1Char(' ');
        }
    }
    return out;
}

const ResultRowDelegate::Metrics &ResultRowDelegate::metrics(bool compact)
{
    // Built once on the first call and returned by reference; the values follow the field order of
    // Metrics.
    static const Metrics compactMetrics{24, 18, 20, 20, 6, 6, 6, 1, true, 5, 9, 4, 1, 2, 8};
    static const Metrics normalMetrics{28, 20, 22, 24, 8, 8, 8, 2, false, 6, 10, 6, 2, 3, 10};
    return compact ? compactMetrics : normalMetrics;
}

int ResultRowDelegate::rowHeight(bool compact)
{
    const Metrics &m = metrics(compact);
    // The icon box plus the inset and margin above and below; the list view's plain layout counts
    // on every result row having this height.
    return m.iconBox + 2 * m.insetVertical + 2 * m.marginVertical;
}

int ResultRowDelegate::headerHeight()
{
    // The semibold header font's height rounded up, plus the inset above and below. For example, a
    // font 15.4 pixels tall gives 16 + 16 = 32.
    return qCeil(QFontMetricsF(makeFont(kHeaderFontSize, Weight::semibold)).height()) + 2 * kHeaderInsetV;
}

ResultRowDelegate::ResultRowDelegate(const ResultListModel &model, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model)
{
}

QSize ResultRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Title rows and results differ in height, which is why the view turns uniform item sizes off
    // while sections show. The width is the option's, and at least 1.
    const int height =
        m_model.kind(index.row()) == ResultListModel::Kind::header ? headerHeight() : rowHeight(m_compact);
    return {std::max(option.rect.width(), 1), height};
}

void ResultRowDelegate::paintHeader(QPainter *painter, const QRectF &rect, const QString &title,
                                    const QPalette &palette)
{
    painter->fillRect(rect, primary(palette, 0.04));
    const QRectF text = rect.adjusted(kHeaderInsetH, kHeaderInsetV, -kHeaderInsetH, -kHeaderInsetV);
    drawElided(*painter, text, singleLineText(title), makeFont(kHeaderFontSize, Weight::semibold), secondary(palette));
}

void ResultRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int row = index.row();
    if (m_model.kind(row) == ResultListModel::Kind::header) {
        paintHeader(painter, option.rect, m_model.headerTitle(row), option.palette);
        return;
    }
    const SearchResult *result = m_model.resultAt(row);
    if (!result) {
        return;
    }
    // Selection comes from the model's selected flat position, not from Qt's selection, which the
    // view turns off.
    const bool selected = m_model.flatIndex(row) == m_model.selectedFlatIndex();
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    paintRow(*painter, option.rect, *result, m_model.isLoading(row), selected, hovered, option.palette);
    painter->restore();
}

void ResultRowDelegate::paintIcon(QPainter &painter, const QRectF &box, const SearchResult &result,
                                  const QColor &color) const
{
    const Metrics &m = metrics(m_compact);
    // The painter's device pixel ratio, or 1 without a device, so icons render at the screen's
    // density.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // One branch per icon alternative; the final branch handles the one that carries a bundle
    // identifier.
    std::visit(
        [&](const auto &icon) {
            using T = std::decay_t<decltype(icon)>;
            if constexpr (std::is_same_v<T, SearchIcon::System>) {
                paintSymbol(painter, box, icon.name, m.symbolSize, color);
            } else if constexpr (std::is_same_v<T, SearchIcon::Emoji>) {
                painter.save();
                painter.setClipRect(box, Qt::IntersectClip);
                painter.setFont(makeFont(m.emojiSize));
                painter.setPen(color);
                painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, singleLineText(icon.text));
                painter.restore();
            } else if constexpr (std::is_same_v<T, SearchIcon::Image>) {
                drawFitted(painter, box, imageFrom(icon.image, m.iconBox, dpr));
            } else {
                const QIcon appIcon = m_appIcon ? m_appIcon(icon.bundleIdentifier) : QIcon();
                // Without an icon provider, or with a null icon, a placeholder symbol is drawn at
                // size 16.
                if (appIcon.isNull()) {
                    paintSymbol(painter, box, QStringLiteral("app.fill"), 16, color);
                } else {
                    // Application icons get their own square of appIconSize, centred in the icon
                    // box.
                    const QRectF frame(box.center().x() - m.appIconSize / 2.0, box.center().y() - m.appIconSize / 2.0,
                                       m.appIconSize, m.appIconSize);
                    drawFitted(painter, frame, appIcon.pixmap(QSize(m.appIconSize, m.appIconSize), dpr).toImage());
                }
            }
        },
        result.icon.value);
}

void ResultRowDelegate::paintRow(QPainter &painter, const QRectF &rect, const SearchResult &result, bool loading,
                                 bool selected, bool hovered, const QPalette &palette) const
{
    const Metrics &m = metrics(m_compact);
    const ColorScheme colorScheme = scheme(palette);
    // The background is the row rect less its margins; selection is filled in preference to hover,
    // and neither draws a fill otherwise.
    const QRectF background = rect.adjusted(kMarginHorizontal, m.marginVertical, -kMarginHorizontal, -m.marginVertical);
    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(WindowStyle::selectionFill(palette));
        painter.drawRoundedRect(background, m.cornerRadius, m.cornerRadius);
    } else if (hovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(resolve(AppColors::hoverBackground(colorScheme), palette));
        painter.drawRoundedRect(background, m.cornerRadius, m.cornerRadius);
    }
    const QRectF content = background.adjusted(kInsetHorizontal, m.insetVertical, -kInsetHorizontal, -m.insetVertical);

    // White on the selection, primary on hover, secondary otherwise.
    const QColor iconColor = selected ? QColor(Qt::white) : hovered ? primary(palette) : secondary(palette);
    const QRectF iconBox(content.left(), content.center().y() - m.iconBox / 2.0, m.iconBox, m.iconBox);
    paintIcon(painter, iconBox, result, iconColor);

    // The trailing items, laid out from the right edge leftwards.
    qreal right = content.right();
    // Each item takes its width from the right and leaves textSpacing before the next; afterwards
    // right is where the text area ends. For example, with right at 300, a 20-wide item and
    // spacing 8, the item starts at 280 and right becomes 272.
    const auto takeFromRight = [&](qreal width) {
        const qreal left = right - width;
        right = left - m.textSpacing;
        return left;
    };
    const QColor secondaryText = selected ? WindowStyle::selectionSecondaryText(palette) : secondary(palette);

    // While loading, the spinner takes the place of the shortcut's key caps.
    if (loading) {
        const qreal left = takeFromRight(m.spinnerSize);
        paintSpinner(painter, QRectF(left, content.center().y() - m.spinnerSize / 2.0, m.spinnerSize, m.spinnerSize),
                     secondaryText);
    } else if (result.shortcut) {
        const QStringList keys = KeyCaps::fromShortcut(*result.shortcut);
        const qreal width = keyCapsWidth(keys, KeyCaps::Size::small);
        const qreal left = takeFromRight(width);
        paintKeyCaps(painter, QRectF(left, content.top(), width, content.height()), keys, selected,
                     KeyCaps::Size::small, colorScheme, palette);
    }

    if (result.accessory) {
        const SearchResultAccessory &accessory = *result.accessory;
        const QColor color = accessoryColor(accessory.color(), palette);
        if (accessory.isIndicatorDot()) {
            const qreal left = takeFromRight(m.dotSize);
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(QRectF(left, content.center().y() - m.dotSize / 2.0, m.dotSize, m.dotSize));
        } else if (const std::optional<QString> text = accessory.displayText()) {
            const QFont f = makeFont(m.accessoryFontSize, Weight::medium);
            const QString shown = singleLineText(*text);
            // The pill's text is capped at a quarter of the content width, so a 400-wide row gives
            // it at most 100.
            const qreal textW = std::min<qreal>(textWidth(shown, f), content.width() / 4);
            const qreal height = std::ceil(QFontMetricsF(f).height()) + 2 * m.accessoryInsetV;
            const qreal width = textW + 2 * m.accessoryInsetH;
            const QRectF pill(takeFromRight(width), content.center().y() - height / 2, width, height);
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(color, selected ? 0.3 : 0.15));
            painter.drawRoundedRect(pill, m.accessoryRadius, m.accessoryRadius);
            drawElided(painter, pill.adjusted(m.accessoryInsetH, 0, -m.accessoryInsetH, 0), shown, f,
                       selected ? QColor(Qt::white) : color);
        }
    }

    // Loading rows show no type or provider pills.
    if (!loading) {
        const QFont pillFont = makeFont(m.compactPills ? 10 : 12);
        QStringList pills;
        if (result.provider) {
            pills.append(singleLineText(ResultTexts::providerName(*result.provider)));
        }
        pills.append(displayName(result.type));
        for (const QString &pill : pills) { // right to left: the provider sits after the type
            // Each pill is capped at a quarter of the content width, like the accessory text.
            const qreal width = std::min<qreal>(textWidth(pill, pillFont), content.width() / 4);
            const qreal left = takeFromRight(width);
            drawElided(painter, QRectF(left, content.top(), width, content.height()), pill, pillFont, secondaryText);
        }
    }

    // Title and subtitle share what is left; the subtitle yields first.
    const qreal textLeft = iconBox.right() + kSpacing;
    // When the trailing items use up the row, neither title nor subtitle is drawn.
    const qreal available = right - textLeft;
    if (available <= 0) {
        return;
    }
    const QFont titleFont = makeFont(13, Weight::medium);
    const QFont subtitleFont = makeFont(12);
    const QString title = singleLineText(result.title);
    SearchResult shown = result;
    shown.isLoading = loading;
    const QString subtitle = singleLineText(ResultTexts::displaySubtitle(shown));
    const qreal titleNeed = textWidth(title, titleFont);
    qreal titleWidth = titleNeed;
    if (!subtitle.isEmpty()) {
        const qreal subtitleNeed = textWidth(subtitle, subtitleFont);
        // When both don't fit, the title gives up width, but it keeps at least 60% of the space
        // unless it needs less. For example, with 300 available and spacing 8, a 250 title and a
        // 100 subtitle give the title min(250, max(192, 180)) = 192.
        if (titleNeed + m.textSpacing + subtitleNeed > available) {
            titleWidth = std::min(titleNeed, std::max(available - m.textSpacing - subtitleNeed, available * 0.6));
        }
    }
    titleWidth = std::min(titleWidth, available);
    const QColor titleColor = selected ? QColor(Qt::white) : primary(palette);
    const qreal used = drawElided(painter, QRectF(textLeft, content.top(), titleWidth, content.height()), title,
                                  titleFont, titleColor);
    // The subtitle starts where the title's drawn text ends, so a short title leaves no gap.
    const qreal subtitleLeft = textLeft + used + m.textSpacing;
    // A subtitle is drawn only when more than 12 pixels remain for it.
    if (!subtitle.isEmpty() && right - subtitleLeft > 12) {
        drawElided(painter, QRectF(subtitleLeft, content.top(), right - subtitleLeft, content.height()), subtitle,
                   subtitleFont, secondaryText);
    }
}

} // namespace mivolk
