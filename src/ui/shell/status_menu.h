#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QIcon>

#include <memory>

class QAction;
class QMenu;
class QMessageBox;
class QSystemTrayIcon;

namespace mivolk {

// The tray icon and its menu: "Open Mivolk", "Settings...", "Check for Updates", "Report Issue", the version line
// and "Quit Mivolk". A click on the icon (either button) opens the menu.
class StatusMenu : public QObject {
    Q_OBJECT
public:
    // versionLine: "Version 1.0 (1)"
    explicit StatusMenu(const QString &versionLine, QObject *parent = nullptr);
    ~StatusMenu() override;

    // Builds the menu again and attaches it to the icon (a new menu replaces the old).
    void rebuildMenu(const QString &versionLine);
    void show();
    void hide();

    QSystemTrayIcon *trayIcon() const { return m_trayIcon.get(); }
    QMenu *menu() const { return m_menu.get(); }
    // The menu item with this exact text, for tests and for triggering items programmatically.
    QAction *action(const QString &text) const;

    static QIcon makeMenuBarIcon();
    // "Quit Mivolk?" with "Quit" (destructive) and "Cancel".
    static std::unique_ptr<QMessageBox> makeQuitConfirmationAlert();

Q_SIGNALS:
    void openLauncherRequested();
    void settingsRequested();
    void checkForUpdatesRequested();
    void reportIssueRequested();
    void quitRequested();

private:
    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
    std::unique_ptr<QMenu> m_menu;
};

} // namespace mivolk
