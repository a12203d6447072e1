/*
 * Tests the pieces that turn search results into drawn rows: the text helpers for subtitles,
 * accessibility labels, provider names and one-action footer wording; the footer's list of action
 * keycaps; the list model that flattens sections into header and result rows and either patches or
 * resets; and the row delegate's painting. paintRow builds a one-row model and delegate and paints
 * into a transparent image with a 20-pixel margin on every side. paintedOutside then scans that
 * margin, so any overdraw past the row fails a test. Each test builds its own model, footer or
 * delegate, so no state carries from one to the next.
 */
#include "results_test_fixture.h"

#include "ui/launcher/results/launcher_footer.h"
#include "ui/launcher/results/result_list_model.h"
#include "ui/launcher/results/result_row_delegate.h"
#include "ui/launcher/results/result_style.h"
#include "ui/style/symbol_icons.h"
#include "ui/style/window_style.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QStyleOptionViewItem>

using namespace mivolk;
using namespace mivolk::test;

namespace {

// Builds a row titled "t" with a system icon and every other optional field empty, so only the
// type, command id and action vary the texts under test.
SearchResult withAction(std::shared_ptr<CommandAction> action, SearchResultType type = SearchResultType::command,
                        std::optional<QString> commandId = std::nullopt)
{
    return SearchResult(QStringLiteral("t"), std::nullopt, SearchIcon::system(QStringLiteral("x")), type, std::nullopt,
                        std::nullopt, std::nullopt, std::move(commandId), std::nullopt, std::move(action));
}

TEST(ResultTextsTest, ProviderPillNamesKnownProvidersAndCapitalisesOthers)
{
    // Known ids match regardless of case and map to fixed display names. Any other id is
    // lowercased and then gets a capital first letter ("MYTOOL" becomes "Mytool"). An empty id
    // stays empty.
    const QList<std::pair<QString, QString>> cases = {
        {"claude", "Claude"},       {"CLAUDE", "Claude"},     {"Claude", "Claude"}, {"openai", "ChatGPT"},
        {"ChatGPT", "ChatGPT"},     {"OPENCODE", "OpenCode"}, {"hermes", "Hermes"}, {"Windsurf", "Windsurf"},
        {"anthropic", "Anthropic"}, {"myTool", "Mytool"},     {"MYTOOL", "Mytool"}, {"", ""},
    };
    for (const auto &[id, shown] : cases) {
        EXPECT_EQ(ResultTexts::providerName(id), shown) << id.toStdString();
    }
}

TEST(ResultTextsTest, FetchingSubtitleAndAccessibilityLabelOfLoadingRows)
{
    // The loading subtitle depends on the row's action: with the install action a loading row
    // reads "Fetching…", while with the other action the stored subtitle stays even when isLoading
    // is set.
    auto install = std::make_shared<RowAction>(QStringLiteral("install.claude"));
    auto other = std::make_shared<RowAction>(QStringLiteral("model.x"));
    SearchResult row = makeRow(QStringLiteral("Title"), QStringLiteral("stored"), install);

    EXPECT_EQ(ResultTexts::displaySubtitle(row), QStringLiteral("stored"));
    EXPECT_EQ(ResultTexts::accessibilityLabel(row), QStringLiteral("Title, stored"));
    row.isLoading = true;
    EXPECT_EQ(ResultTexts::displaySubtitle(row), QStringLiteral("Fetching…"));
    EXPECT_EQ(ResultTexts::accessibilityLabel(row), QStringLiteral("Title, Fetching…"));

    SearchResult model = makeRow(QStringLiteral("Title"), QStringLiteral("stored"), other);
    model.isLoading = true;
    EXPECT_EQ(ResultTexts::displaySubtitle(model), QStringLiteral("stored"));
    EXPECT_EQ(ResultTexts::accessibilityLabel(model), QStringLiteral("Title, stored"));

    // A missing subtitle and an empty one behave alike: the display subtitle is empty and the
    // label is the title alone, with no trailing comma.
    for (const std::optional<QString> &none : {std::optional<QString>(), std::optional<QString>(QString())}) {
        const SearchResult bare = makeRow(QStringLiteral("Title"), none);
        EXPECT_EQ(ResultTexts::displaySubtitle(bare), QString());
        EXPECT_EQ(ResultTexts::accessibilityLabel(bare), QStringLiteral("Title"));
    }
}

TEST(ResultTextsTest, OneActionFooterTextByTypeAndCommand)
{
    auto action = std::make_shared<RowAction>(QStringLiteral("a"));
    struct Case {
        SearchResultType type;
        std::optional<QString> commandId;
        const char *text;
    };
    // The settings and quit ids get their own wording only on the command type. A rule carrying
    // the quit id still reads "Execute", as do skills and calendar entries. Any other command,
    // with or without an id, falls back to "Execute Command".
    const QList<Case> cases = {
        {SearchResultType::command, QStringLiteral("com.ostrane.mivolk.command.settings"), "Open Settings"},
        {SearchResultType::command, QStringLiteral("com.ostrane.mivolk.command.quit"), "Quit Application"},
        {SearchResultType::command, QStringLiteral("other"), "Execute Command"},
        {SearchResultType::command, std::nullopt, "Execute Command"},
        {SearchResultType::skill, std::nullopt, "Execute"},
        {SearchResultType::rule, QStringLiteral("com.ostrane.mivolk.command.quit"), "Execute"},
        {SearchResultType::application, std::nullopt, "Open Application"},
        {SearchResultType::folder, std::nullopt, "Open Folder"},
        {SearchResultType::suggestion, std::nullopt, "Search"},
        {SearchResultType::math, std::nullopt, "Calculate"},
        {SearchResultType::emoji, std::nullopt, "Copy to Clipboard"},
        {SearchResultType::calendar, std::nullopt, "Execute"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ResultTexts::actionDescription(withAction(action, c.type, c.commandId)), QString::fromUtf8(c.text))
            << c.text;
    }
}

TEST(LauncherFooterTest, ActionsShowReturnOnTheChosenOneAndTheirOwnCapsOtherwise)
{
    LauncherFooter footer;
    // With no result the footer is hidden and reports zero height, so the layout around it gives
    // it no space.
    footer.setSelection(std::nullopt, 0);
    EXPECT_FALSE(footer.isVisibleTo(nullptr));
    EXPECT_EQ(footer.sizeHint().height(), 0);

    // The primary action has a plus-joined shortcut. The secondaries have a symbol shortcut, an
    // empty one and none at all, covering each way caps can be derived.
    auto multi = std::make_shared<MultiCommandAction>(
        QStringLiteral("m"),
        std::make_shared<RowAction>(QStringLiteral("p"), QStringLiteral("Copy"), QStringLiteral("Ctrl+C")),
        QList<std::shared_ptr<DisplayableCommandAction>>{
            std::make_shared<RowAction>(QStringLiteral("s1"), QStringLiteral("Test"), QStringLiteral("⌘⇧T")),
            std::make_shared<RowAction>(QStringLiteral("s2"), QStringLiteral("Empty"), QString()),
            std::make_shared<RowAction>(QStringLiteral("s3"), QStringLiteral("Plain"))});
    const SearchResult result = withAction(multi);

    // Renders each item as text[caps], with caps joined by spaces and a trailing * on the selected
    // item, so one string list compares the whole footer.
    const auto texts = [](const QList<LauncherFooter::Item> &items) {
        QStringList out;
        for (const auto &item : items) {
            out.append(item.text + QLatin1Char('[') + item.caps.join(QLatin1Char(' ')) + QLatin1Char(']') +
                       (item.selected ? QStringLiteral("*") : QString()));
        }
        return out;
    };
    // Index 1 counts the primary as 0, so "Test" is chosen and shows Return in place of its own
    // caps. "Ctrl+C" is split at the plus into "Ctrl C", and a textless TAB item follows the
    // actions.
    footer.setSelection(result, 1);
    EXPECT_EQ(footer.sizeHint().height(), LauncherFooter::kHeight);
    EXPECT_EQ(texts(footer.items()), (QStringList{"Copy[Ctrl C]", "Test[Return]*", "Empty[]", "Plain[]", "[TAB]"}));
    // The last action chosen still shows the TAB cap; an index outside the list highlights nothing.
    footer.setSelection(result, 3);
    EXPECT_EQ(texts(footer.items()).last(), QStringLiteral("[TAB]"));
    // Any index outside 0 to 3 leaves every item with its own caps and none starred. Here the
    // symbol shortcut reads as "Ctrl Shift T".
    for (int outside : {-1, 4, 99}) {
        footer.setSelection(result, outside);
        EXPECT_EQ(texts(footer.items()),
                  (QStringList{"Copy[Ctrl C]", "Test[Ctrl Shift T]", "Empty[]", "Plain[]", "[TAB]"}))
            << outside;
    }

    // A plain single action yields one item with the type's wording and Return, and no TAB item.
    footer.setSelection(withAction(std::make_shared<RowAction>(QStringLiteral("one")), SearchResultType::skill), 0);
    EXPECT_EQ(texts(footer.items()), (QStringList{"Execute[Return]"}));
}

TEST(ResultListModelTest, SectionsMapRowsToFlatPositionsAcrossEmptySections)
{
    ResultListModel model;
    // Section B has no rows but still takes a header row, so flat positions skip it: c0 is flat 3
    // at row 6.
    model.setSections({CatalogSection{"A", {makeRow("a0"), makeRow("a1"), makeRow("a2")}}, CatalogSection{"B", {}},
                       CatalogSection{"C", {makeRow("c0"), makeRow("c1")}}});
    // Rows: A a0 a1 a2 B C c0 c1
    const QList<int> flat = {-1, 0, 1, 2, -1, -1, 3, 4};
    ASSERT_EQ(model.rowCount(), flat.size());
    // Header rows map to flat -1. Every result row must round-trip through rowForFlatIndex and
    // carry the title of its section's row.
    for (int row = 0; row < flat.size(); ++row) {
        EXPECT_EQ(model.flatIndex(row), flat[row]) << row;
        if (flat[row] >= 0) {
            EXPECT_EQ(model.rowForFlatIndex(flat[row]), row);
            EXPECT_EQ(model.resultAt(row)->title,
                      flat[row] < 3 ? QStringLiteral("a%1").arg(flat[row]) : QStringLiteral("c%1").arg(flat[row] - 3));
        }
    }
    // headerRowFor finds the header above a row: row 3 (a2) gives 0, and row 7 (c1) gives 5,
    // passing over B's empty header at 4. Flat 5 is past the five results and maps to -1, as does
    // -1 itself.
    EXPECT_EQ(model.headerTitle(4), QStringLiteral("B"));
    EXPECT_EQ(model.headerRowFor(3), 0);
    EXPECT_EQ(model.headerRowFor(7), 5);
    EXPECT_EQ(model.rowForFlatIndex(5), -1);
    EXPECT_EQ(model.rowForFlatIndex(-1), -1);
}

TEST(ResultListModelTest, APatchedRowUpdatesInPlaceAndANewListResets)
{
    ResultListModel model;
    QList<SearchResult> list = {makeRow("a"), makeRow("b"), makeRow("c")};
    model.setResults(list);
    int resets = 0;
    int updates = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++updates; });
    // The same count with one row rebuilt under a new id emits a single dataChanged and no reset.
    // A list of three wholly new rows resets once.
    QList<SearchResult> patched = list;
    patched[1] = makeRow("b"); // a rebuilt copy: a new id
    model.setResults(patched);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(updates, 1);
    model.setResults({makeRow("x"), makeRow("y"), makeRow("z")});
    EXPECT_EQ(resets, 1);
}

// Paints one row into the middle of a larger transparent image.
QImage paintRow(const SearchResult &result, bool compact, int width, QPalette palette = QPalette(),
                bool selected = true, bool hovered = false)
{
    ResultListModel model;
    model.setResults({result});
    ResultRowDelegate delegate(model);
    delegate.setCompact(compact);
    const int height = ResultRowDelegate::rowHeight(compact);
    // The 40 extra pixels give a 20-pixel transparent border on each side, which paintedOutside
    // inspects.
    QImage image(width + 40, height + 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(20, 20, width, height);
    option.palette = palette;
    if (hovered) {
        // Hover reaches the delegate only through State_MouseOver, while selection comes from the
        // model's selected flat index, where -1 selects nothing.
        option.state |= QStyle::State_MouseOver;
    }
    model.setSelectedFlatIndex(selected ? 0 : -1);
    delegate.paint(&painter, option, model.index(0));
    return image;
}

bool paintedOutside(const QImage &image, const QRect &inside)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Any pixel outside the row with nonzero alpha counts, so even faint antialiasing past
            // the edge fails.
            if (!inside.contains(x, y) && qAlpha(image.pixel(x, y)) != 0) {
                return true;
            }
        }
    }
    return false;
}

TEST(ResultRowDelegateTest, HugeAndHostileTextsStayInsideTheRow)
{
    // There are three inputs: 10000 characters, one letter under 2000 stacked marks, and text
    // mixing markup, an entity, a mnemonic ampersand and both line-break styles.
    const QString huge = QString(10000, QLatin1Char('w'));
    QString marks = QStringLiteral("Z");
    for (int i = 0; i < 2000; ++i) {
        marks += QChar(0x0300 + (i % 0x70)); // combining diacritics stacked on one letter
    }
    const QString multiline = QStringLiteral("<b>bold</b> &amp; &Save\nsecond line\r\nthird");
    struct Case {
        QString title;
        QString subtitle;
    };
    for (const Case &c : {Case{huge, huge}, Case{marks, marks}, Case{multiline, multiline}}) {
        SearchResult row = makeRow(c.title, c.subtitle, nullptr, SearchResultType::skill, c.title);
        // The hostile text also fills the badge, and a shortcut is added, so each drawn part of
        // the row is tested at both row heights.
        row.accessory = SearchResultAccessory::badge(c.title);
        row.shortcut = KeyboardShortcut{QStringLiteral("K"), {QStringLiteral("Ctrl")}};
        for (bool compact : {false, true}) {
            const QImage image = paintRow(row, compact, 600);
            EXPECT_FALSE(paintedOutside(image, QRect(20, 20, 600, ResultRowDelegate::rowHeight(compact)))) << compact;
        }
    }
    // Texts are made single-line and bounded before they are measured; nothing is interpreted as markup.
    EXPECT_LE(singleLineText(huge).size(), 400);
    // "\n" becomes one space and "\r\n" two, which gives "second line  third". Tags, entities and
    // ampersands stay literal.
    EXPECT_EQ(singleLineText(multiline), QStringLiteral("<b>bold</b> &amp; &Save second line  third"));
}

TEST(ResultRowDelegateTest, RowBackgroundIsSelectionThenHoverThenClearInBothSchemes)
{
    // In both schemes selection wins over hover. Hover uses the scheme's hover colour resolved
    // against the palette, and an idle row stays fully transparent.
    for (bool dark : {false, true}) {
        QPalette palette;
        palette.setColor(QPalette::Window, dark ? QColor(30, 30, 30) : QColor(240, 240, 240));
        palette.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
        palette.setColor(QPalette::Highlight, QColor(0x30, 0x7a, 0xe0));
        const ColorScheme colorScheme = dark ? ColorScheme::dark : ColorScheme::light;
        struct Case {
            bool selected;
            bool hovered;
            QColor expected;
        };
        const QColor clear(0, 0, 0, 0);
        for (const Case &c : {Case{true, true, WindowStyle::selectionFill(palette)},
                              Case{true, false, WindowStyle::selectionFill(palette)},
                              Case{false, true, ResultStyle::resolve(AppColors::hoverBackground(colorScheme), palette)},
                              Case{false, false, clear}}) {
            const QImage image = paintRow(makeRow(QStringLiteral("x")), false, 400, palette, c.selected, c.hovered);
            // A point inside the row background, left of the icon box.
            const QColor fill = image.pixelColor(20 + 8 + 4, 20 + ResultRowDelegate::rowHeight(false) / 2);
            const std::string label = std::to_string(dark) + std::to_string(c.selected) + std::to_string(c.hovered);
            // The tolerance of 3 absorbs blending rounding. Colour channels are compared only when
            // the expected fill is visible, and green is not checked.
            EXPECT_NEAR(fill.alpha(), c.expected.alpha(), 3) << label;
            if (c.expected.alpha() > 0) {
                EXPECT_NEAR(fill.red(), c.expected.red(), 3) << label;
                EXPECT_NEAR(fill.blue(), c.expected.blue(), 3) << label;
            }
        }
    }
}

TEST(SymbolIconsTest, EverySymbolTheRowsAndEmptyStateNameIsBundled)
{
    // Each name must be bundled and must render a non-null 20-pixel black pixmap.
    for (const char *name :
         {"magnifyingglass", "folder", "arrow.clockwise", "sparkles", "person.2", "terminal", "arrow.triangle.branch",
          "list.bullet.rectangle", "gearshape", "power", "arrow.down.circle", "exclamationmark.triangle",
          "exclamationmark.triangle.fill", "cpu", "app.fill"}) {
        EXPECT_TRUE(SymbolIcons::has(QString::fromUtf8(name))) << name;
        EXPECT_FALSE(SymbolIcons::pixmap(QString::fromUtf8(name), 20, Qt::black).isNull()) << name;
    }
}

} // namespace
