// The hints of text fields on a desktop whose colour scheme gives placeholders a colour meant for another base (Qt
// 6.4 reads a dark KDE scheme and takes black at half strength): every field still shows its hint 3:1 from what it
// is drawn on, measured on the drawn pixels, and a desktop colour that is readable there stays as it is.
#include "support/event_loop.h"
#include "support/screenshots.h"
#include "ui/app_font_scope.h"
#include "ui/library/global_library_filter_bar.h"
#include "ui/pickers/terminal_tree.h"
#include "ui/style/window_style.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

namespace mivolk::test {
namespace {

const QColor kKdePlaceholder(0, 0, 0, 128);

// A window holding a field, built on its own as a test builds it, and the field.
struct PlaceholderWindow {
    std::unique_ptr<QWidget> window;
    QWidget *field = nullptr;
};

PlaceholderWindow inBox(QWidget *field)
{
    auto window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(window.get());
    field->setParent(window.get());
    layout->addWidget(field);
    return {std::move(window), field};
}

const std::map<QString, std::function<PlaceholderWindow()>> &placeholderFields()
{
    static const std::map<QString, std::function<PlaceholderWindow()>> fields{
        {QStringLiteral("library filter bar"),
         [] {
             auto bar = std::make_unique<GlobalLibraryFilterBar>(GlobalLibraryFilterBar::Callbacks{}, false);
             QWidget *field = bar->searchField();
             return PlaceholderWindow{std::move(bar), field};
         }},
        {QStringLiteral("target tree"),
         [] {
             auto tree = std::make_unique<TerminalTree>(TerminalTree::ListMode::growing);
             QWidget *field = tree->searchField();
             return PlaceholderWindow{std::move(tree), field};
         }},
        {QStringLiteral("framed line field"),
         [] {
             auto *field = new QLineEdit;
             field->setPlaceholderText(QStringLiteral("Filter projects..."));
             return inBox(field);
         }},
        {QStringLiteral("text edit"),
         [] {
             auto *field = new QTextEdit;
             field->setPlaceholderText(QStringLiteral("Notes..."));
             return inBox(field);
         }},
        {QStringLiteral("plain text edit"),
         [] {
             auto *field = new QPlainTextEdit;
             field->setPlaceholderText(QStringLiteral("Notes..."));
             return inBox(field);
         }},
    };
    return fields;
}

// The hint as a person sees it: the pixels of the window that change when the hint is taken away, and how far the
// one that stands out most stands from the colour the field shows most (its background).
struct DrawnHint {
    int pixels = 0;
    double contrast = 1.0;
    QColor background;
};

DrawnHint drawnHint(const PlaceholderWindow &shown)
{
    const QRect place(shown.field->mapTo(shown.window.get(), QPoint(0, 0)), shown.field->size());
    const QString hint = shown.field->property("placeholderText").toString();
    const QImage with = shown.window->grab(place).toImage().convertToFormat(QImage::Format_RGB32);
    shown.field->setProperty("placeholderText", QString());
    const QImage without = shown.window->grab(place).toImage().convertToFormat(QImage::Format_RGB32);
    shown.field->setProperty("placeholderText", hint);

    std::map<QRgb, int> counts;
    for (int y = 0; y < without.height(); ++y) {
        for (int x = 0; x < without.width(); ++x) {
            ++counts[without.pixel(x, y)];
        }
    }
    DrawnHint drawn;
    drawn.background = QColor::fromRgb(
        std::max_element(counts.begin(), counts.end(), [](auto a, auto b) { return a.second < b.second; })->first);
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            if (with.pixel(x, y) != without.pixel(x, y)) {
                ++drawn.pixels;
                drawn.contrast = std::max(
                    drawn.contrast, WindowStyle::contrastRatio(QColor::fromRgb(with.pixel(x, y)), drawn.background));
            }
        }
    }
    return drawn;
}

class ReadablePlaceholdersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X server: run under scripts/with-desktop.sh";
        }
    }

    void TearDown() override
    {
        QApplication::setPalette(m_original);
        processPendingEvents();
    }

    static PlaceholderWindow show(const std::function<PlaceholderWindow()> &build)
    {
        PlaceholderWindow shown = build();
        // No text cursor: it blinks between the two pictures of drawnHint.
        shown.field->setFocusPolicy(Qt::NoFocus);
        shown.window->resize(480, shown.window->sizeHint().height());
        shown.window->show();
        EXPECT_TRUE(runEventsUntil([&] { return shown.window->isVisible() && shown.field->isVisible(); }));
        processPendingEvents();
        return shown;
    }

    static QList<QColor> placeholderColors(const QWidget *field)
    {
        QList<QColor> colors;
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            colors.append(field->palette().color(group, QPalette::PlaceholderText));
        }
        return colors;
    }

    const QPalette m_original = QApplication::palette();
};

TEST_F(ReadablePlaceholdersTest, EveryFieldShowsItsHintReadablyOnADarkKdeScheme)
{
    for (const auto &[schemeName, scheme] :
         std::map<QString, QPalette>{{QStringLiteral("Breeze Dark"), kdeDarkPalette()},
                                     {QStringLiteral("older Breeze Dark"),
                                      kdeDarkPalette(QColor(0x31, 0x36, 0x3b), QColor(0x23, 0x26, 0x29))}}) {
        QApplication::setPalette(scheme);
        for (const auto &[fieldName, build] : placeholderFields()) {
            SCOPED_TRACE(QString(schemeName + QStringLiteral(", ") + fieldName).toStdString());
            const PlaceholderWindow shown = show(build);
            const DrawnHint drawn = drawnHint(shown);
            EXPECT_GT(drawn.pixels, 20) << "the hint is drawn";
            EXPECT_GE(drawn.contrast, 3.0) << "on " << drawn.background.name().toStdString();
        }
    }
}

// A desktop colour that stands 3:1 from the base is the desktop's choice and stays; one that does not is mended as
// soon as the desktop hands it, and the desktop's returns once it is readable again.
TEST_F(ReadablePlaceholdersTest, AReadableDesktopColourIsKeptAndAPaletteChangeWhileOpenIsJudgedAgain)
{
    const QColor readable(0xa1, 0xa9, 0xb1);
    struct Kept {
        const char *name;
        QPalette palette;
        QColor placeholder;
    };
    QPalette grey = kdeDarkPalette();
    grey.setColor(QPalette::PlaceholderText, readable);
    QPalette light = kdeDarkPalette(Qt::white, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::Text, Qt::black);
    const Kept kept[] = {
        {"a light grey on Breeze Dark", grey, readable},
        {"black at half strength on white", light, kKdePlaceholder},
    };
    for (const auto &[fieldName, build] : placeholderFields()) {
        if (fieldName == QStringLiteral("library filter bar") || fieldName == QStringLiteral("target tree")) {
            continue; // under a style sheet a field keeps the placeholder colour it was polished with: Qt's doing
        }
        SCOPED_TRACE(fieldName.toStdString());
        QApplication::setPalette(kept[0].palette);
        const PlaceholderWindow shown = show(build);
        for (const Kept &k : kept) {
            SCOPED_TRACE(k.name);
            QApplication::setPalette(k.palette);
            EXPECT_TRUE(runEventsUntil([&] {
                return placeholderColors(shown.field) == QList<QColor>(3, k.placeholder);
            })) <<
                [&] {
                    QStringList names;
                    for (const QColor &color : placeholderColors(shown.field)) {
                        names.append(color.name(QColor::HexArgb));
                    }
                    return names.join(QLatin1Char(' ')).toStdString();
                }();

            QApplication::setPalette(kdeDarkPalette());
            EXPECT_TRUE(runEventsUntil([&] { return placeholderColors(shown.field).first() != kKdePlaceholder; }));
            processPendingEvents();
            EXPECT_GE(drawnHint(shown).contrast, 3.0);
        }
    }
}

// Pictures of the fields on the dark KDE scheme at 12 points, to look at (see support/screenshots.h).
TEST_F(ReadablePlaceholdersTest, Screenshots)
{
    const QString folder = screenshotFolder();
    if (folder.isEmpty()) {
        GTEST_SKIP() << kScreenshotSkipReason;
    }
    const AppFontScope font(12);
    QApplication::setPalette(kdeDarkPalette());
    for (const auto &[fieldName, build] : placeholderFields()) {
        const PlaceholderWindow shown = show(build);
        const QString file = QStringLiteral("%1/placeholder-%2-12pt-kde-dark.png")
                                 .arg(folder, QString(fieldName).replace(QLatin1Char(' '), QLatin1Char('-')));
        EXPECT_TRUE(shown.window->grab().save(file)) << file.toStdString();
    }
}

} // namespace
} // namespace mivolk::test
