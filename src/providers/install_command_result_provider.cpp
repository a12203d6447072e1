/*
 * Turns an install command typed into the launcher into a single row. getResults parses the typed
 * text: text that is not an install command gives no rows, a recognised but malformed command
 * gives an error row from getErrorPreview, and a parsed command goes to getPreviewResult.
 * getPreviewResult checks the address and attaches either the factory's install action or a
 * NoOpCommandAction. Error rows from both paths share one command ID, which isErrorRow tests.
 */
#include "providers/install_command_result_provider.h"

#include "install/install_url_analyzer.h"
#include "projects/library_management_model.h"

namespace mivolk {

namespace {

// Every row this provider returns gets the same score.
constexpr double kRowScore = 1.0;
const QString kErrorId = QStringLiteral("install.error");

SearchResult errorRow(const QString &title, const QString &subtitle)
{
    // The action of an error row is a no-op that carries the row's title and subtitle.
    return SearchResult(title, subtitle, SearchIcon::system(QStringLiteral("exclamationmark.triangle")),
                        SearchResultType::command, std::nullopt, std::nullopt, std::nullopt, kErrorId,
                        SearchResultAccessory::badge(QStringLiteral("Error")),
                        std::make_shared<NoOpCommandAction>(kErrorId, title, subtitle), std::nullopt);
}

} // namespace

NoOpCommandAction::NoOpCommandAction(QString id, QString displayName, std::optional<QString> description,
                                     bool showsLoadingState)
    : m_id(std::move(id)), m_displayName(std::move(displayName)), m_description(std::move(description)),
      m_showsLoadingState(showsLoadingState)
{
}

ActionResult NoOpCommandAction::execute()
{
    // Reports success without doing anything.
    return ActionResult::success(QStringLiteral("Preview only - no action performed"));
}

InstallCommandResultProvider::InstallCommandResultProvider(InstallActionFactory installAction)
    : m_installAction(std::move(installAction))
{
}

QList<ScoredResult> InstallCommandResultProvider::getResults(const QString &, const SearchContext &context)
{
    // The text as typed: lower-casing would change the address (paths are case-sensitive) and the echoed words.
    const std::optional<InstallCommandParseResult> parsed = InstallCommandParser::parse(context.query);
    if (!parsed) {
        return {};
    }
    // The outer optional is empty for text that is not an install command; an inner error means
    // the command was recognised but is malformed.
    if (!parsed->has_value()) {
        return {{getErrorPreview(parsed->error()), kRowScore}};
    }
    return {{getPreviewResult(**parsed), kRowScore}};
}

SearchResult InstallCommandResultProvider::getPreviewResult(const InstallCommand &command) const
{
    // The fully encoded form serves as the row's subtitle and is also handed to the install
    // action.
    const QString address = command.url.toString(QUrl::FullyEncoded);
    // The fetch's own checks, so that an address it would refuse is told here and not after Return.
    if (const auto checked = InstallUrlAnalyzer().checkAddress(command.url); !checked) {
        return errorRow(QStringLiteral("Invalid URL"),
                        errorDescription(checked.error()) + QStringLiteral(": ") + address);
    }
    const QString title = QStringLiteral("Install ") + providerDisplayName(command.providerId);
    const QString id = QStringLiteral("install.") + command.providerId;
    // Without a factory, the row still appears, but its action only reports a preview.
    std::shared_ptr<CommandAction> action = m_installAction ? m_installAction(id, title, address, command)
                                                            : std::make_shared<NoOpCommandAction>(id, title, address);
    return SearchResult(title, address, SearchIcon::system(QStringLiteral("arrow.down.circle")),
                        SearchResultType::command, std::nullopt, std::nullopt, std::nullopt, id,
                        SearchResultAccessory::badge(QStringLiteral("Preview")), std::move(action), command.providerId);
}

SearchResult InstallCommandResultProvider::getErrorPreview(const InstallCommandError &error) const
{
    QString title = QStringLiteral("Install Command");
    QString subtitle;
    // Each kind sets its own subtitle; missingProvider and missingURL keep the title "Install
    // Command".
    switch (error.kind) {
    case InstallCommandError::Kind::unknownProvider:
        title = QStringLiteral("Unknown Provider: ") + error.payload;
        subtitle = QStringLiteral("Supported: claude, cc, claude-code, antigravity, agy, codex, cursor, opencode, "
                                  "open-code");
        break;
    case InstallCommandError::Kind::invalidURL:
        title = QStringLiteral("Invalid URL");
        subtitle = QStringLiteral("URL must be https: ") + error.payload;
        break;
    case InstallCommandError::Kind::missingProvider:
        subtitle = QStringLiteral("Missing provider name (e.g., claude, cursor, codex)");
        break;
    case InstallCommandError::Kind::missingURL:
        subtitle = QStringLiteral("Missing URL");
        break;
    }
    return errorRow(title, subtitle);
}

bool InstallCommandResultProvider::isErrorRow(const SearchResult &row)
{
    // Compares only the command ID, so a failed address check in getPreviewResult and every row
    // from getErrorPreview all count.
    return row.commandId == kErrorId;
}

} // namespace mivolk
