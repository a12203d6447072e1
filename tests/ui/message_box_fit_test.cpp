/*
 * Checks, on an X server only, that message boxes fitted by fitMessageBoxToText, and the quit
 * confirmation alert, are wide enough for their bold title and show each paragraph on one line
 * unless the box has already reached its screen-limited widest. Each case builds a fresh box
 * through its factory, shows it, waits until it is visible and then runs
 * expectFitsItsTitleAndText. The whole set runs once at a 10 point and once at a 12 point
 * application font, so a fit that holds at only one size fails.
 */
#include "support/event_loop.h"
#include "ui/app_font_scope.h"
#include "ui/components/message_box_fit.h"
#include "ui/message_box_fit_checks.h"
#include "ui/shell/status_menu.h"

#include <QtGui/QGuiApplication>
#include <QtWidgets/QMessageBox>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace mivolk;

namespace {

// Fitting is the last step, after the text, informative text and button are in place, so it sizes
// the box with all of its content.
std::unique_ptr<QMessageBox> fittedBox(const QString &title, const QString &text, const QString &informative)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Information, title, text);
    box->setInformativeText(informative);
    box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    fitMessageBoxToText(*box);
    return box;
}

// One scenario: a name for the failure trace, a factory that gives a new box on every call, and
// whether its text is known to need wrapping.
struct FitCase {
    const char *name;
    std::function<std::unique_ptr<QMessageBox>()> make;
    bool longerThanTheBox = false;
};

} // namespace

TEST(MessageBoxFit, TitleAndEachParagraphFitOnALineAndOnlyWhatTheScreenCannotHoldWraps)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server and its window manager";
    }
    // Eight copies of a 33-character folder segment make a path of over 260 characters, too long
    // for any paragraph to hold on one line.
    const QString longPath = QStringLiteral("/home/someone/") +
                             QStringLiteral("a-folder-with-a-rather-long-name/").repeated(8) + QStringLiteral("mivolk");
    const FitCase cases[] = {
        {"the quit alert", [] { return StatusMenu::makeQuitConfirmationAlert(); }},
        {"a title wider than its text",
         [] {
             return fittedBox(QStringLiteral("Keep Existing Settings and Add the Missing Ones"),
                              QStringLiteral("Done."), QString());
         }},
        {"two paragraphs",
         [] {
             return fittedBox(QStringLiteral("Export Successful"), QStringLiteral("Export Successful"),
                              QStringLiteral("Settings exported to:\nmivolk-settings-2026-12-14-165216.json"));
         }},
        {"a sentence without informative text",
         [] {
             return fittedBox(QStringLiteral("Restart Required"),
                              QStringLiteral("The global hotkey change requires restarting Mivolk to take effect."),
                              QString());
         }},
        {"a path longer than the screen allows",
         [&] {
             return fittedBox(QStringLiteral("Restart Failed"), QStringLiteral("Restart Failed"),
                              QStringLiteral("Could not start ") + longPath +
                                  QStringLiteral(": No such file or directory"));
         },
         true},
    };
    // Each pass sets its own application font, and every box is built inside that scope, so it is
    // measured at that point size.
    for (const qreal points : {10.0, 12.0}) {
        test::AppFontScope font(points);
        for (const FitCase &fit : cases) {
            SCOPED_TRACE(std::string(fit.name) + " at " + std::to_string(int(points)) + " pt");
            // A new box for each case and size, so no geometry from an earlier pass carries over.
            std::unique_ptr<QMessageBox> box = fit.make();
            box->show();
            // Geometry is checked only once the box is visible, because the checker asserts
            // visibility and reads the box's screen.
            ASSERT_TRUE(test::runEventsUntil([&] { return box->isVisible(); }));
            test::expectFitsItsTitleAndText(*box, fit.longerThanTheBox);
        }
    }
}
