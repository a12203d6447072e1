/*
 * Builds the settings and quit rows for every query. Each fixed command is scored by
 * fuzzy-matching the query against its term list and blending in its past use, and the row appears
 * only when a score results. Running a row's action posts the work to the GUI thread. There the
 * command's callback runs, and for quit the search is then cleared and the launcher closed.
 */
#include "providers/system_command_provider.h"

#include "search/command_action.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>

namespace mivolk {

namespace {

const QString kSettingsId = QStringLiteral("com.ostrane.mivolk.command.settings");
const QString kQuitId = QStringLiteral("com.ostrane.mivolk.command.quit");

// A queued invocation on the application object runs the work on that object's thread at a later
// event-loop turn, even when it is posted from that thread. Posted work runs in posting order.
void onGuiThread(std::function<void()> work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

} // namespace

struct SystemCommandProvider::Command {
    QString commandId;
    QString title;
    QString subtitle;
    QString icon;
    std::optional<KeyboardShortcut> shortcut;
    // Refers to the function-local static lists from settingsTerms or quitTerms, which last for
    // the whole process.
    const QStringList &terms;
    bool closesLauncher; // quit also clears the search and closes the launcher
    std::function<void()> customAction;
};

const QStringList &SystemCommandProvider::settingsTerms()
{
    // A function-local static is initialised once, on first call, even when calls are concurrent.
    static const QStringList terms = {
        QStringLiteral("mivolk settings"), QStringLiteral("settings"),      QStringLiteral("preferences"),
        QStringLiteral("config"),          QStringLiteral("configuration"), QStringLiteral("mivolk"),
        QStringLiteral("setup"),           QStringLiteral("options"),       QStringLiteral("prefs"),
        QStringLiteral("configure"),       QStringLiteral("hotkeys")};
    return terms;
}

const QStringList &SystemCommandProvider::quitTerms()
{
    static const QStringList terms = {
        QStringLiteral("quit mivolk"), QStringLiteral("quit"), QStringLiteral("exit"), QStringLiteral("close"),
        QStringLiteral("terminate"),   QStringLiteral("stop"), QStringLiteral("end"),  QStringLiteral("application")};
    return terms;
}

SystemCommandProvider::SystemCommandProvider(Callbacks callbacks) : m_callbacks(std::move(callbacks)) {}

QList<ScoredResult> SystemCommandProvider::getResults(const QString &query, const SearchContext &context)
{
    const Command settings{kSettingsId,
                           QStringLiteral("Mivolk Settings"),
                           QStringLiteral("Configure hotkeys and preferences"),
                           QStringLiteral("gearshape"),
                           std::nullopt,
                           settingsTerms(),
                           false,
                           m_callbacks.showSettings};
    // The menu's quit key, Ctrl+Q here.
    const Command quit{kQuitId,
                       QStringLiteral("Quit Mivolk"),
                       QStringLiteral("Exit the application"),
                       QStringLiteral("power"),
                       KeyboardShortcut{QStringLiteral("Q"), {QStringLiteral("Ctrl")}},
                       quitTerms(),
                       true,
                       m_callbacks.terminate};
    QList<ScoredResult> results;
    // Settings is appended before quit. Each command is dropped on its own when it gets no score,
    // so the list holds zero, one or two rows.
    for (const Command *command : {&settings, &quit}) {
        if (auto pair = createCommand(*command, query, context)) {
            results.append(std::move(*pair));
        }
    }
    return results;
}

std::optional<ScoredResult> SystemCommandProvider::createCommand(const Command &command, const QString &query,
                                                                 const SearchContext &context) const
{
    // Past use is looked up by command id, and a command never used counts as 0.0.
    const double match = matchesSearchTerms(query, command.terms);
    const std::optional<double> score =
        calculateUnifiedScore(match, context.usageScores.value(command.commandId, 0.0), kMatchThreshold);
    // With no score the row is dropped entirely, rather than being listed low.
    if (!score) {
        return std::nullopt;
    }
    // Runs off the GUI thread inside the action; everything it touches is handed to the GUI thread, in order.
    auto operation = [callbacks = m_callbacks, customAction = command.customAction,
                      closesLauncher = command.closesLauncher] {
        // All captures are copies, so the posted work does not refer to this provider.
        onGuiThread([=] {
            if (customAction) {
                customAction();
            }
            // Only quit sets closesLauncher. After terminate, clearSearch runs and then onClose,
            // all in one posted call, so no other queued event runs between them.
            if (closesLauncher) {
                if (callbacks.clearSearch) {
                    callbacks.clearSearch();
                }
                if (callbacks.onClose) {
                    callbacks.onClose();
                }
            }
        });
    };
    // The action id equals the command id, which is also the usage key looked up above and the
    // result's command id.
    auto action = std::make_shared<InstantCommandAction>(command.commandId, command.title, command.icon, std::nullopt,
                                                         std::nullopt, std::move(operation));
    SearchResult result(command.title, command.subtitle, SearchIcon::system(command.icon), SearchResultType::command,
                        std::nullopt, command.shortcut, std::nullopt, command.commandId, std::nullopt,
                        std::move(action));
    return ScoredResult{std::move(result), *score};
}

} // namespace mivolk
