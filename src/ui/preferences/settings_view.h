#pragma once

#include <QtWidgets/QTabWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mivolk {

// The settings window's tabs, in the order of the bar.
enum class SettingsTab { general, providers, projects, about };

// A tab's content as its factory makes it, and what it wants to hear from the host.
struct SettingsTabPage {
    std::unique_ptr<QWidget> widget;
    // The page came on screen: its tab was chosen, or the window opened on it.
    std::function<void()> shown;
    // The page left the screen: another tab was chosen, or the window closed.
    std::function<void()> hidden;
};

// Makes one tab's page with the services it needs; called once, when the window first opens or the tab first comes
// on screen, whichever is first.
using SettingsTabFactory = std::function<SettingsTabPage()>;

// One factory per tab; a tab without one is left out of the bar.
struct SettingsTabFactories {
    SettingsTabFactory general;
    SettingsTabFactory providers;
    SettingsTabFactory projects;
    SettingsTabFactory about;
};

// The tab host: "General", "Providers", "Projects" and "About", each with its symbol. It starts on the first tab
// and keeps the chosen one for the rest of its life. A page is built when its tab is first shown or when buildPages()
// asks for all of them, and told each time it comes on screen and leaves it. GUI thread only.
class SettingsView : public QTabWidget {
    Q_OBJECT
public:
    explicit SettingsView(SettingsTabFactories factories, QWidget *parent = nullptr);
    ~SettingsView() override;

    static QString title(SettingsTab tab);
    static QString symbolName(SettingsTab tab);

    // Whether the tab is in the bar.
    bool hasTab(SettingsTab tab) const;
    // The tab's page; none while the tab is not in the bar or its page is not built yet.
    QWidget *page(SettingsTab tab) const;
    std::optional<SettingsTab> currentTab() const;
    void setCurrentTab(SettingsTab tab);

    // Builds every page not built yet without telling it that it is on screen, so that the host's size hint covers
    // every tab before one is chosen.
    void buildPages();

    // The window came on screen or left it: the current page hears of it.
    void viewShown();
    void viewHidden();
    bool isOnScreen() const { return m_onScreen; }

protected:
    void changeEvent(QEvent *event) override;

private:
    struct Slot {
        SettingsTab tab = SettingsTab::general;
        SettingsTabFactory factory;
        QWidget *container = nullptr; // the tab's place in the bar; holds the page once built
        SettingsTabPage page;
        bool pageShown = false;
        bool built = false; // the factory was asked, whatever it made
    };

    Slot *slotAt(int index);
    Slot *slotFor(SettingsTab tab);
    const Slot *slotFor(SettingsTab tab) const;
    // Whether the slot has its page, asking the factory if it was not asked yet.
    bool buildPage(Slot &slot);
    void showPage(Slot &slot);
    void hidePage(Slot &slot);
    void onCurrentChanged(int index);
    void updateTabIcons();

    std::vector<std::unique_ptr<Slot>> m_slots;
    int m_currentIndex = -1;
    bool m_onScreen = false;
};

} // namespace mivolk
