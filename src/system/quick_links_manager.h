#pragma once

#include "system/quick_link.h"

#include <QtCore/QList>
#include <QtCore/QObject>

namespace mivolk {

class QuickLinkHotkeyManager;
class SettingsManager;

// The observable list of quick links. The settings are the authority: every change is written there at once, and
// the published list follows one event-loop turn later. Seeds the built-in links when no system default is
// stored. Main thread only.
class QuickLinksManager : public QObject {
    Q_OBJECT
public:
    // settings (and hotkeys, when given) must outlive the manager. Loads the stored links.
    QuickLinksManager(SettingsManager &settings, QuickLinkHotkeyManager *hotkeys, QObject *parent = nullptr);

    const QList<QuickLink> &quickLinks() const { return m_quickLinks; }

    // Publishes the stored links; adds the built-in ones when none of them is a system default.
    void loadQuickLinks();
    // Appends the link (also a second time), and registers its hot key when it has one.
    void addQuickLink(const QuickLink &link);
    // Replaces the first link with the same id and re-registers its hot key (released when it has none).
    void updateQuickLink(const QuickLink &link);
    // Removes every link with the same id. Its hot key stays registered until the next start.
    void removeQuickLink(const QuickLink &link);

Q_SIGNALS:
    void quickLinksChanged();

private:
    // Runs fn on the next event-loop turn, unless the manager is gone by then.
    void later(std::function<void()> fn);
    void setQuickLinks(QList<QuickLink> links);
    void addDefaultQuickLinks();

    SettingsManager &m_settings;
    QuickLinkHotkeyManager *m_hotkeys;
    QList<QuickLink> m_quickLinks;
};

} // namespace mivolk
