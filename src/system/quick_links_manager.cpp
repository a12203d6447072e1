/*
 * Keeps the published quick-link list in step with the settings. Each change is written to the
 * settings at once and reaches m_quickLinks and quickLinksChanged one event-loop turn later,
 * through later(). Each queued step copies m_quickLinks as it runs, so queued edits apply in call
 * order. Hot keys change at call time, through the optional QuickLinkHotkeyManager.
 */
#include "system/quick_links_manager.h"

#include "base/app_logger.h"
#include "config/settings_manager.h"
#include "system/hotkey_bindings.h"
#include "system/quick_link_hotkey_manager.h"

#include <QtCore/QMetaObject>

#include <algorithm>

namespace mivolk {

namespace {

const QLoggingCategory &log()
{
    return AppLogger::quickLinksManager();
}

bool hasSystemDefault(const QList<QuickLink> &links)
{
    return std::any_of(links.cbegin(), links.cend(), [](const QuickLink &link) { return link.isSystemDefault; });
}

} // namespace

QuickLinksManager::QuickLinksManager(SettingsManager &settings, QuickLinkHotkeyManager *hotkeys, QObject *parent)
    : QObject(parent), m_settings(settings), m_hotkeys(hotkeys)
{
    loadQuickLinks();
}

void QuickLinksManager::later(std::function<void()> fn)
{
    // With this as context and a queued connection, Qt posts fn to this object's thread and drops
    // it if the object is destroyed before the event is handled.
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void QuickLinksManager::setQuickLinks(QList<QuickLink> links)
{
    m_quickLinks = std::move(links);
    Q_EMIT quickLinksChanged();
}

void QuickLinksManager::loadQuickLinks()
{
    // Copied now, so the published list is the stored list as of this call, even if the settings
    // change before the queued step runs.
    QList<QuickLink> stored = m_settings.settings().quickLinks;
    later([this, stored = std::move(stored)] {
        setQuickLinks(stored);
        // Decided from the stored list as it is now: two loads queued one after the other (an import reload)
        // must not both add the built-in links.
        if (!hasSystemDefault(m_quickLinks) && !hasSystemDefault(m_settings.settings().quickLinks)) {
            addDefaultQuickLinks();
            m_settings.updateQuickLinksHasLoadedBefore(true);
        }
    });
}

void QuickLinksManager::addDefaultQuickLinks()
{
    qCInfo(log(), "Adding default quick links");
    for (const QuickLink &link : defaultQuickLinks()) {
        const QList<QuickLink> &stored = m_settings.settings().quickLinks;
        // A default counts as present when either list holds its id: one added a moment ago is in
        // the settings at once, but reaches m_quickLinks only after its queued append.
        const bool present =
            std::any_of(m_quickLinks.cbegin(), m_quickLinks.cend(),
                        [&](const QuickLink &other) { return other.id == link.id; }) ||
            std::any_of(stored.cbegin(), stored.cend(), [&](const QuickLink &other) { return other.id == link.id; });
        if (!present) {
            addQuickLink(link);
        }
    }
}

void QuickLinksManager::addQuickLink(const QuickLink &link)
{
    later([this, link] {
        QList<QuickLink> links = m_quickLinks;
        links.append(link);
        setQuickLinks(std::move(links));
    });
    m_settings.addQuickLink(link);
    if (m_hotkeys != nullptr && asksForHotkey(link.hotkey, link.keyCode)) {
        m_hotkeys->updateHotkey(link.id, link.hotkey, link.keyCode, link.modifiers);
    }
    qCInfo(log(), "Added quick link: %s", qUtf8Printable(link.name));
}

void QuickLinksManager::updateQuickLink(const QuickLink &link)
{
    later([this, link] {
        QList<QuickLink> links = m_quickLinks;
        // Only the first link with the id is replaced; when none is published yet, the settings
        // still change but nothing is emitted.
        const auto it =
            std::find_if(links.begin(), links.end(), [&](const QuickLink &other) { return other.id == link.id; });
        if (it != links.end()) {
            *it = link;
            setQuickLinks(std::move(links));
        }
    });
    m_settings.updateQuickLink(link);
    if (m_hotkeys != nullptr) {
        if (asksForHotkey(link.hotkey, link.keyCode)) {
            m_hotkeys->updateHotkey(link.id, link.hotkey, link.keyCode, link.modifiers);
        } else {
            // No text and key code 0 release the link's key.
            m_hotkeys->updateHotkey(link.id, std::nullopt, 0, 0);
        }
    }
    qCInfo(log(), "Updated quick link: %s", qUtf8Printable(link.name));
}

void QuickLinksManager::removeQuickLink(const QuickLink &link)
{
    later([this, id = link.id] {
        QList<QuickLink> links = m_quickLinks;
        // Drops every entry with the id, including a link that was added twice.
        links.removeIf([&](const QuickLink &other) { return other.id == id; });
        setQuickLinks(std::move(links));
    });
    m_settings.removeQuickLink(link.id);
    qCInfo(log(), "Removed quick link: %s", qUtf8Printable(link.name));
}

} // namespace mivolk
