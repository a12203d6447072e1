/*
 * Builds the tray icon and its menu, and turns each menu item into a signal on StatusMenu so that
 * the application handles the choice elsewhere. The constructor makes the icon, makes clicks on it
 * pop up the menu at the cursor, and then calls rebuildMenu, which assembles a fresh QMenu and
 * swaps it in for the previous one. action() looks items up by exact text in whichever menu is
 * current. The two static helpers supply the icon image and a quit confirmation box that the
 * caller owns and shows.
 */
#include "ui/shell/status_menu.h"

#include "ui/components/message_box_fit.h"
#include "ui/style/symbol_icons.h"

#include <QtGui/QCursor>
#include <QtGui/QKeySequence>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSystemTrayIcon>

namespace mivolk {

StatusMenu::StatusMenu(const QString &versionLine, QObject *parent)
    : QObject(parent), m_trayIcon(std::make_unique<QSystemTrayIcon>(makeMenuBarIcon()))
{
    m_trayIcon->setToolTip(QStringLiteral("Mivolk - Click to open launcher"));
    // The menu is attached, so a right click opens it; a left click opens it too.
    connect(m_trayIcon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // m_menu is only set once rebuildMenu has run, which happens after this connection is
        // made, so a click that arrives before then does nothing.
        if ((reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) && m_menu) {
            m_menu->popup(QCursor::pos());
        }
    });
    // Builds and attaches the first menu; the icon has no menu until this call.
    rebuildMenu(versionLine);
}

StatusMenu::~StatusMenu() = default;

void StatusMenu::rebuildMenu(const QString &versionLine)
{
    // The new menu is built in a local pointer so that the current one stays whole and attached
    // until the new one is ready.
    auto menu = std::make_unique<QMenu>();
    menu->setMinimumWidth(200);

    QAction *open = menu->addAction(QStringLiteral("Open Mivolk"));
    connect(open, &QAction::triggered, this, &StatusMenu::openLauncherRequested);

    QAction *settings = menu->addAction(QStringLiteral("Settings..."));
    // The key sequence is shown beside the item in the menu.
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(settings, &QAction::triggered, this, &StatusMenu::settingsRequested);

    menu->addSeparator();

    QAction *updates = menu->addAction(QStringLiteral("Check for Updates"));
    connect(updates, &QAction::triggered, this, &StatusMenu::checkForUpdatesRequested);

    QAction *report = menu->addAction(QStringLiteral("Report Issue"));
    connect(report, &QAction::triggered, this, &StatusMenu::reportIssueRequested);

    menu->addSeparator();

    // The version line has no connection and is disabled, so it shows as plain text that cannot be
    // chosen.
    QAction *version = menu->addAction(versionLine);
    version->setEnabled(false);

    QAction *quit = menu->addAction(QStringLiteral("Quit Mivolk"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, &StatusMenu::quitRequested);

    // The icon is pointed at the new menu before the old one is handed off for deletion, so it
    // never refers to a menu that is gone.
    m_trayIcon->setContextMenu(menu.get());
    if (m_menu) {
        // The old menu may be the one whose item is being handled right now.
        m_menu.release()->deleteLater();
    }
    // release() has already left m_menu empty, so this move takes ownership of the new menu
    // without deleting the old one a second time.
    m_menu = std::move(menu);
}

void StatusMenu::show()
{
    m_trayIcon->show();
}

void StatusMenu::hide()
{
    m_trayIcon->hide();
}

QAction *StatusMenu::action(const QString &text) const
{
    if (!m_menu) {
        return nullptr;
    }
    // Returns the first match when two items share a text; separators have empty text, so an empty
    // string finds the first separator.
    for (QAction *action : m_menu->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

QIcon StatusMenu::makeMenuBarIcon()
{
    return SymbolIcons::applicationIcon();
}

std::unique_ptr<QMessageBox> StatusMenu::makeQuitConfirmationAlert()
{
    // The box has no parent, so its lifetime rests entirely with the returned pointer.
    auto alert = std::make_unique<QMessageBox>();
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(QStringLiteral("Mivolk"));
    alert->setText(QStringLiteral("Quit Mivolk?"));
    alert->setInformativeText(QStringLiteral("Are you sure you want to quit Mivolk? This will close the application."));
    QPushButton *quit = alert->addButton(QStringLiteral("Quit"), QMessageBox::DestructiveRole);
    alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Quit is the default, so Return confirms the quit.
    alert->setDefaultButton(quit);
    // The application icon drawn at 48 by 48 pixels replaces the standard warning picture set
    // above.
    alert->setIconPixmap(makeMenuBarIcon().pixmap(48, 48));
    // An alert, not a window to minimise or maximise.
    alert->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Called last, after the text and buttons are set, so that the fit is measured against the
    // final content.
    fitMessageBoxToText(*alert);
    return alert;
}

} // namespace mivolk
