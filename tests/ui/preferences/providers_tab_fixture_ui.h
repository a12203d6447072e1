// The Providers tab's widgets over its real model in a temp home, with a folder panel the test answers.
#pragma once

#include "support/event_loop.h"
#include "support/providers_tab_fixture.h"
#include "ui/preferences/providers/providers_tab_view.h"

#include <QtCore/QStringList>
#include <QtWidgets/QApplication>

#include <functional>
#include <memory>
#include <optional>

namespace mivolk::test {

class ProvidersTabViewFixture : public ProvidersTabFixture {
protected:
    // The tab on screen with its first load done.
    std::unique_ptr<ProvidersTabView> shownView(QSize size = QSize(680, 900))
    {
        auto view = std::make_unique<ProvidersTabView>(makeModel(), [this](QWidget *, const QString &title) {
            m_panelTitles.append(title);
            m_popupOpenAtPanel = QApplication::activePopupWidget() != nullptr;
            if (m_whilePanelOpen) {
                m_whilePanelOpen();
            }
            return m_nextFolder;
        });
        view->resize(size);
        view->show();
        view->tabShown();
        settle(*view);
        return view;
    }

    static void settle(ProvidersTabView &view)
    {
        ASSERT_TRUE(waitForStore(view.model()));
        ASSERT_TRUE(runEventsUntil([&] { return !view.rebuildPending(); }));
        processPendingEvents();
    }

    std::optional<QString> m_nextFolder;    // the folder panel's answer; none: cancelled
    std::function<void()> m_whilePanelOpen; // runs inside the folder panel, before it answers
    QStringList m_panelTitles;
    bool m_popupOpenAtPanel = false;
};

} // namespace mivolk::test
