#pragma once

#include "config/tool_model.h"
#include "preferences/provider_display.h"
#include "ui/preferences/providers/folder_chooser.h"

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QToolButton;

namespace mivolk {

// What a provider's path editor asks of the tab: every change goes back through these.
struct PathEditorHost {
    std::function<void(ToolCategory, const QString &)> addPath;
    std::function<void(ToolCategory, const QString &)> removePath;
    std::function<bool(const QString &)> isMissing;    // none: nothing is marked (no check has run yet)
    std::function<bool(const QString &)> createFolder; // "Create Folder"
    std::function<bool(const QString &)> reveal;       // "Show in File Manager"
    std::function<ProviderSuggestions(const QString &providerId)> detectSuggestions;
    FolderChooser chooseFolder;
    // Runs a nested event loop (a context menu, the folder panel) for an editor's widget. The tab holds its
    // rebuilds until the loop returns, so that no rebuild frees the widget the loop runs for. None: runs it as is.
    std::function<void(const std::function<void()> &loop)> runNested;
    QString homeDirectory; // for "~" in what is shown
};

// Asks for a folder through the host's panel and adds the chosen one to category (none: nothing is added). Only
// copies taken before the panel opened are used after it, so a folder chosen while the tab changed is still added.
void chooseFolderFor(const PathEditorHost &host, QWidget *parent, const QString &message,
                     std::optional<ToolCategory> category);

// The folders of one category, painted as rows (one widget for the whole list, however long): the path with the
// home folder as "~", cut in the middle when too long, orange with a triangle when missing, the stored path as
// tooltip, and a context menu with "Create Folder", "Remove Path" and "Show in File Manager", which a screen reader
// names by their labels ("Create folder at path", "Remove path", "Show in File Manager").
class PathRowsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 18;
    static constexpr int kRowSpacing = 2;

    PathRowsView(ToolCategory category, QStringList paths, const PathEditorHost &host, QWidget *parent = nullptr);

    const QStringList &paths() const { return m_paths; }
    QRect rowRect(int row) const;
    int rowAt(const QPoint &point) const;
    // The row's context menu; its actions act at once when triggered.
    std::unique_ptr<QMenu> contextMenu(int row);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;

private:
    ToolCategory m_category;
    QStringList m_paths;
    const PathEditorHost &m_host;
};

// "Add category paths": a popup listing the categories without folders; the one picked gets a folder from the
// folder panel.
class AddCategoryAffordance : public QWidget {
    Q_OBJECT
public:
    AddCategoryAffordance(QList<ToolCategory> emptyCategories, const PathEditorHost &host, QWidget *parent = nullptr);

    QToolButton *button() const { return m_button; }
    // The popup while it is open.
    QFrame *popup() const { return m_popup; }
    void openPopup();
    void selectCategory(ToolCategory category);

private:
    QList<ToolCategory> m_categories;
    const PathEditorHost &m_host;
    QToolButton *m_button = nullptr;
    QPointer<QFrame> m_popup; // a child: it goes with this affordance
};

// One provider's folders per category, or its empty state while it has none. Built again from the tab's list after
// every change; it keeps nothing itself.
class ProviderPathEditor : public QWidget {
    Q_OBJECT
public:
    ProviderPathEditor(const ProviderConfig &provider, const PathEditorHost &host, QWidget *parent = nullptr);
};

// The category's folders with its header and add button.
class CategoryPathSection : public QWidget {
    Q_OBJECT
public:
    CategoryPathSection(ToolCategory category, const QStringList &paths, const PathEditorHost &host,
                        QWidget *parent = nullptr);

    QToolButton *addButton() const { return m_addButton; }
    PathRowsView *rows() const { return m_rows; }

private:
    QToolButton *m_addButton = nullptr;
    PathRowsView *m_rows = nullptr;
};

} // namespace mivolk
