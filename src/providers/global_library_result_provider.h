#pragma once

#include "projects/library_management_model.h"
#include "search/command_action.h"
#include "search/result_provider.h"

namespace mivolk {

class LibraryManagementIndex;
class ProviderTargetPaths;
class ToolsManager;

// The index's items whose normalised name contains the query, in any letter case, in index order.
QList<LibraryManagementItem> searchLibraryIndex(const LibraryManagementIndex &index, const QString &query);

// The action every library row carries. The launcher recognises it and runs its own move flow; anything else that
// runs it only gets the message below.
class LibraryMoveToProjectAction final : public DisplayableCommandAction {
public:
    explicit LibraryMoveToProjectAction(LibraryManagementItem item) : m_item(std::move(item)) {}

    QString id() const override;
    bool showsLoadingState() const override { return true; }
    ActionResult execute() override;
    QString displayName() const override { return QStringLiteral("Move to Project"); }
    std::optional<QString> iconName() const override { return QStringLiteral("folder.badge.plus"); }
    std::optional<QString> keyboardShortcut() const override { return std::nullopt; }
    std::optional<QString> description() const override { return QStringLiteral("Move into projects"); }

    const LibraryManagementItem &item() const { return m_item; }

private:
    LibraryManagementItem m_item;
};

// Answers queries that start with the word "lib": the components of the providers' global folders, one entry per
// provider, category and name, optionally narrowed by a category word and a text.
class GlobalLibraryResultProvider : public ResultProvider {
public:
    // paths: the provider path rules of the application; none takes the defaults.
    explicit GlobalLibraryResultProvider(const ToolsManager &toolsManager, const ProviderTargetPaths *paths = nullptr);

    // Reads the query as typed (the context's); the index is built anew for every call.
    QList<ScoredResult> getResults(const QString &query, const SearchContext &context) override;

private:
    const ToolsManager &m_toolsManager;
    const ProviderTargetPaths *m_paths;
};

} // namespace mivolk
