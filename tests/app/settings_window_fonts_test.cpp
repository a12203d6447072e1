// The settings window as the application assembles it, at the desktop's font size: every tab's texts fit where they
// stand, nothing lies outside the window, and the window takes the room its tabs need.
#include "app/settings_window_assembly.h"
#include "projects/project_registry_store.h"
#include "shell_fixture.h"
#include "support/screenshots.h"
#include "ui/app_font_scope.h"
#include "ui/components/elided_label.h"
#include "ui/preferences/general_settings_view.h"
#include "ui/preferences/projects/projects_settings_view.h"
#include "ui/preferences/settings_window.h"

#include <QtCore/QDir>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

constexpr SettingsTab kTabs[] = {SettingsTab::general, SettingsTab::providers, SettingsTab::projects,
                                 SettingsTab::about};

QString describe(const QWidget *widget)
{
    QString text;
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        text = label->text();
    } else if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
        text = button->text();
    } else if (const auto *elided = qobject_cast<const ElidedLabel *>(widget)) {
        text = elided->text();
    }
    return QStringLiteral("%1 %2 \"%3\"")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(), text.left(40));
}

// The scroll area whose viewport holds the widget, if any.
const QAbstractScrollArea *scrollAreaOfViewport(const QWidget *viewport)
{
    const auto *area = qobject_cast<const QAbstractScrollArea *>(viewport ? viewport->parentWidget() : nullptr);
    return area && area->viewport() == viewport ? area : nullptr;
}

// Whether a text that does not fit its widget is elided there with the whole text as its tooltip.
bool elidedWithTooltip(const QString &shown, const QWidget *widget, const QString &whole)
{
    return shown.contains(QChar(0x2026)) && widget->toolTip() == whole;
}

// What of a window's visible widgets is cut, one line each: a text wider than its widget (unless elided with the
// whole text as its tooltip), a wrapped text taller than its widget, a widget that sticks out of its parent. Inside
// a scroll area's viewport a widget may run past the viewport only where a scroll bar lets the rest be reached.
QStringList cutWidgets(QWidget *window)
{
    QStringList faults;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (!widget->isVisible() || widget->isWindow()) {
            continue;
        }
        const QWidget *parent = widget->parentWidget();
        const QRect place = widget->geometry();
        const QRect room = parent->rect();
        bool horizontal = true;
        bool vertical = true;
        if (const QAbstractScrollArea *area = scrollAreaOfViewport(parent)) {
            horizontal = !area->horizontalScrollBar()->isVisible();
            vertical = !area->verticalScrollBar()->isVisible();
        }
        if ((horizontal && (place.left() < room.left() || place.right() > room.right())) ||
            (vertical && (place.top() < room.top() || place.bottom() > room.bottom()))) {
            faults.append(QStringLiteral("%1 at %2,%3 %4x%5 lies outside its parent %6 (%7x%8)")
                              .arg(describe(widget))
                              .arg(place.x())
                              .arg(place.y())
                              .arg(place.width())
                              .arg(place.height())
                              .arg(describe(parent))
                              .arg(room.width())
                              .arg(room.height()));
        }

        if (const auto *label = qobject_cast<const QLabel *>(widget); label && !label->text().isEmpty()) {
            const int margin = label->margin();
            const QRect box = label->contentsRect().adjusted(margin, margin, -margin, -margin);
            if (label->wordWrap()) {
                if (label->heightForWidth(label->width()) > label->height()) {
                    faults.append(QStringLiteral("%1 needs %2 px of height, has %3")
                                      .arg(describe(label))
                                      .arg(label->heightForWidth(label->width()))
                                      .arg(label->height()));
                }
                continue;
            }
            int needed = 0;
            for (const QString &line : label->text().split(QLatin1Char('\n'))) {
                needed = std::max(needed, label->fontMetrics().horizontalAdvance(line));
            }
            if (needed > box.width() && !elidedWithTooltip(label->text(), label, label->toolTip())) {
                faults.append(QStringLiteral("%1 needs %2 px of width, has %3")
                                  .arg(describe(label))
                                  .arg(needed)
                                  .arg(box.width()));
            }
        } else if (const auto *button = qobject_cast<const QAbstractButton *>(widget);
                   button && !button->text().isEmpty()) {
            const auto *tool = qobject_cast<const QToolButton *>(button);
            if (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly) {
                continue;
            }
            // The style's own measure of the text with its icon and padding.
            if (button->sizeHint().width() > button->width()) {
                faults.append(QStringLiteral("%1 needs %2 px of width, has %3")
                                  .arg(describe(button))
                                  .arg(button->sizeHint().width())
                                  .arg(button->width()));
            }
        } else if (const auto *elided = qobject_cast<const ElidedLabel *>(widget)) {
            const QString shown = elided->visibleLines(elided->width()).join(QString());
            if (elided->heightForWidth(elided->width()) > elided->height()) {
                faults.append(QStringLiteral("%1 needs %2 px of height, has %3")
                                  .arg(describe(elided))
                                  .arg(elided->heightForWidth(elided->width()))
                                  .arg(elided->height()));
            }
            if (shown != elided->text() && elided->toolTip() != elided->text()) {
                faults.append(describe(elided) + QStringLiteral(" is shortened without its whole text as tooltip"));
            }
        }
    }
    return faults;
}

class SettingsWindowFontsTest : public test::ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        qputenv("GIT_CONFIG_NOSYSTEM", "1");
        const QByteArray skill = "---\nname: lint\ndescription: Keeps the code tidy\n---\nBody\n";
        ASSERT_TRUE(test::writeFile(m_home.path(".claude/skills/lint/SKILL.md"), skill));
        // Two projects with components: the shown one offers to copy all of them to the other.
        for (const char *name : {"code/api-server", "code/web-application-frontend"}) {
            const QString project = m_home.path(name);
            ASSERT_TRUE(test::writeFile(project + "/.claude/skills/review/SKILL.md", skill));
            const auto added = m_container->projectRegistryStore().addProject(project);
            ASSERT_TRUE(added.has_value());
            m_projectId = added->id;
        }
    }

    void TearDown() override
    {
        m_window.reset();
        test::runEventsUntilThreadPoolIsIdle();
        ShellTest::TearDown();
    }

    // The window as the application makes it, opened on its first tab.
    SettingsWindow &open()
    {
        m_window = std::make_unique<SettingsWindow>(makeSettingsTabFactories(*m_container, {}), [] {});
        m_window->showWindow();
        EXPECT_TRUE(test::runEventsUntil([&] { return m_window->isVisible() && m_window->isActiveWindow(); }));
        settle();
        return *m_window;
    }

    // Brings a tab on screen with its content loaded; the Projects tab shows its project's own components.
    QWidget *show(SettingsTab tab)
    {
        SettingsView &view = *m_window->settingsView();
        view.setCurrentTab(tab);
        settle();
        if (auto *projects = qobject_cast<ProjectsSettingsView *>(view.page(tab))) {
            projects->model().setSelectedProjectId(m_projectId);
            projects->model().setSelectedGlobalLibraryTab(GlobalLibraryTab::sharedProject);
            settle();
        }
        return view.page(tab);
    }

    static void settle()
    {
        for (int round = 0; round < 3; ++round) {
            test::runEventsUntilThreadPoolIsIdle();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        test::processPendingEvents();
    }

    std::unique_ptr<SettingsWindow> m_window;
    QUuid m_projectId;
};

TEST_F(SettingsWindowFontsTest, EveryTabFitsTheWindowAtEachFontSize)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const qreal points : {9.0, 10.0, 11.0, 12.0, 13.0, 14.0}) {
        SCOPED_TRACE(testing::Message() << points << " pt");
        const test::AppFontScope font(points);
        SettingsWindow &window = open();
        // It opens as wide and as tall as its widest and tallest tab needs: choosing a tab neither grows nor moves it.
        const QRect opened = window.frameGeometry();
        for (SettingsTab tab : kTabs) {
            SCOPED_TRACE(SettingsView::title(tab).toStdString());
            ASSERT_NE(show(tab), nullptr);
            EXPECT_EQ(cutWidgets(&window).join(QLatin1Char('\n')).toStdString(), "");
            EXPECT_GE(window.width(), SettingsWindow::kWidth);
            EXPECT_GE(window.height(), SettingsWindow::kHeight);
            EXPECT_TRUE(screen.contains(window.geometry())) << window.width() << "x" << window.height();
            const QRect now = window.frameGeometry();
            EXPECT_EQ(now, opened) << now.width() << "x" << now.height() << " at " << now.x() << "," << now.y()
                                   << ", opened " << opened.width() << "x" << opened.height() << " at " << opened.x()
                                   << "," << opened.y();
        }
        if (points == 10.0) {
            // The size it opens at, and the smallest, as long as the tabs fit there.
            EXPECT_EQ(window.size(), QSize(SettingsWindow::kWidth, SettingsWindow::kHeight));
            EXPECT_EQ(window.minimumSize(), QSize(SettingsWindow::kWidth, SettingsWindow::kHeight));
        }
        m_window.reset();
    }
}

TEST_F(SettingsWindowFontsTest, TheWindowGrowsAndItsTabsWithItButNeverBelowItsOpeningSize)
{
    const test::AppFontScope font(10);
    SettingsWindow &window = open();
    EXPECT_EQ(window.size(), QSize(SettingsWindow::kWidth, SettingsWindow::kHeight));
    EXPECT_EQ(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    std::map<SettingsTab, QSize> before;
    for (SettingsTab tab : kTabs) {
        before[tab] = show(tab)->size();
    }

    const QSize more(180, 120);
    window.resize(window.size() + more);
    settle();
    EXPECT_EQ(window.size(), QSize(SettingsWindow::kWidth, SettingsWindow::kHeight) + more);
    for (SettingsTab tab : kTabs) {
        SCOPED_TRACE(SettingsView::title(tab).toStdString());
        EXPECT_EQ(show(tab)->size(), before[tab] + more);
        EXPECT_EQ(cutWidgets(&window).join(QLatin1Char('\n')).toStdString(), "");
    }

    window.resize(600, 500);
    settle();
    EXPECT_EQ(window.size(), QSize(SettingsWindow::kWidth, SettingsWindow::kHeight));
}

// Pictures of the four tabs at 10 and 12 points, light, dark and on a dark KDE scheme (whose placeholder colour is
// meant for a light base), to look at (see support/screenshots.h).
TEST_F(SettingsWindowFontsTest, Screenshots)
{
    const QString folder = test::screenshotFolder();
    if (folder.isEmpty()) {
        GTEST_SKIP() << test::kScreenshotSkipReason;
    }
    const QPalette original = QApplication::palette();
    const std::pair<QString, QPalette> appearances[] = {{QStringLiteral("light"), original},
                                                        {QStringLiteral("dark"), test::darkScreenshotPalette()},
                                                        {QStringLiteral("kde-dark"), test::kdeDarkPalette()}};
    for (const int points : {10, 12}) {
        const test::AppFontScope font(points);
        for (const auto &[appearance, palette] : appearances) {
            QApplication::setPalette(palette);
            SettingsWindow &window = open();
            for (SettingsTab tab : kTabs) {
                QWidget *page = show(tab);
                const QString file = QStringLiteral("%1/settings-window-%2-%3pt-%4.png")
                                         .arg(folder, SettingsView::title(tab).toLower())
                                         .arg(points)
                                         .arg(appearance);
                EXPECT_TRUE(window.grab().save(file)) << file.toStdString();
                if (auto *general = qobject_cast<GeneralSettingsView *>(page)) {
                    // The token field lies below the fold: one more picture with it in view.
                    QLineEdit *token = general->controls().githubToken;
                    for (QWidget *above = token->parentWidget(); above != nullptr; above = above->parentWidget()) {
                        if (auto *area = qobject_cast<QScrollArea *>(above)) {
                            area->ensureWidgetVisible(token);
                            settle();
                            break;
                        }
                    }
                    const QString tokenFile = QStringLiteral("%1/settings-window-general-token-%2pt-%3.png")
                                                  .arg(folder)
                                                  .arg(points)
                                                  .arg(appearance);
                    EXPECT_TRUE(window.grab().save(tokenFile)) << tokenFile.toStdString();
                }
            }
            m_window.reset();
        }
    }
    QApplication::setPalette(original);
}

} // namespace
