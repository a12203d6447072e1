#pragma once

// Screenshot tests write pictures for a person to look at, in the light and the dark palette; they run only when
// MIVOLK_SCREENSHOT_DIR names the folder for the pictures. GUI test programs only.

#include <QtCore/QDir>
#include <QtGui/QColor>
#include <QtGui/QPalette>

namespace mivolk::test {

inline constexpr const char *kScreenshotSkipReason =
    "set MIVOLK_SCREENSHOT_DIR to a folder (and run under scripts/with-desktop.sh) to take the pictures";

// The folder for the pictures, made if missing; empty when none is asked for: the test then skips.
inline QString screenshotFolder()
{
    const QString folder = qEnvironmentVariable("MIVOLK_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
    }
    return folder;
}

// The dark appearance of the pictures; the light one is the style's standard palette.
inline QPalette darkScreenshotPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    palette.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xf0));
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    palette.setColor(QPalette::AlternateBase, QColor(0x2b, 0x2b, 0x2e));
    palette.setColor(QPalette::Text, QColor(0xee, 0xee, 0xf0));
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
    palette.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xf0));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0xee, 0xee, 0xf0, 0x60));
    palette.setColor(QPalette::Highlight, QColor(0x3d, 0x7e, 0xf0));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(0x8e, 0x8e, 0x93));
    return palette;
}

// A dark KDE colour scheme (Breeze Dark; before Plasma 5.27 its window was #31363b and its base #232629) as Qt 6.4
// reads it from kdeglobals: the placeholder texts black at half strength in every colour group, a colour meant for
// a light base.
inline QPalette kdeDarkPalette(const QColor &window = QColor(0x20, 0x23, 0x26),
                               const QColor &base = QColor(0x1b, 0x1e, 0x20))
{
    const QColor text(0xfc, 0xfc, 0xfc);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x29, 0x2c, 0x30));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
    palette.setColor(QPalette::HighlightedText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 128));
    return palette;
}

} // namespace mivolk::test
