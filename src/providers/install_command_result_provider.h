#pragma once

#include "install/install_action_factory.h"
#include "install/install_command_parser.h"
#include "search/command_action.h"
#include "search/result_provider.h"

#include <functional>
#include <memory>

namespace mivolk {

// The action of an error row: does nothing and says so.
class NoOpCommandAction final : public DisplayableCommandAction {
public:
    NoOpCommandAction(QString id, QString displayName, std::optional<QString> description,
                      bool showsLoadingState = false);

    QString id() const override { return m_id; }
    bool showsLoadingState() const override { return m_showsLoadingState; }
    ActionResult execute() override;
    QString displayName() const override { return m_displayName; }
    std::optional<QString> iconName() const override { return QStringLiteral("exclamationmark.triangle"); }
    std::optional<QString> keyboardShortcut() const override { return std::nullopt; }
    std::optional<QString> description() const override { return m_description; }

private:
    QString m_id;
    QString m_displayName;
    std::optional<QString> m_description;
    bool m_showsLoadingState;
};

// One row for a launcher text that is an install command: a preview whose action installs, or an error row that
// says what is missing. Stateless apart from the factory of the install action.
class InstallCommandResultProvider : public ResultProvider {
public:
    // installAction: none leaves the preview row with an action that only reports the preview.
    explicit InstallCommandResultProvider(InstallActionFactory installAction = {});

    QList<ScoredResult> getResults(const QString &query, const SearchContext &context) override;

    // The preview row, or, when its address fails a check the fetch would make, the error row that says why.
    SearchResult getPreviewResult(const InstallCommand &command) const;
    SearchResult getErrorPreview(const InstallCommandError &error) const;
    // Error rows say what is wrong and run nothing.
    static bool isErrorRow(const SearchResult &row);

private:
    InstallActionFactory m_installAction;
};

} // namespace mivolk
