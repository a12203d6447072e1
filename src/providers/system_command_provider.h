#pragma once

#include "search/result_provider.h"

#include <functional>
#include <optional>

namespace mivolk {

// The two built-in commands, open Settings and quit, found by fuzzy matching against fixed terms and ranked with
// their past use.
class SystemCommandProvider : public ResultProvider {
public:
    static constexpr double kMatchThreshold = 0.3;

    // What the commands do. All of them run later on the GUI thread.
    struct Callbacks {
        std::function<void()> clearSearch; // empties the launcher's search
        std::function<void()> onClose;     // closes the launcher
        std::function<void()> showSettings;
        std::function<void()> terminate; // asks the application to quit (it may ask the user first)
    };

    // Each run's use is recorded by the launcher that runs it, as for every other result.
    explicit SystemCommandProvider(Callbacks callbacks);

    QList<ScoredResult> getResults(const QString &query, const SearchContext &context) override;

    static const QStringList &settingsTerms();
    static const QStringList &quitTerms();

private:
    struct Command;
    std::optional<ScoredResult> createCommand(const Command &command, const QString &query,
                                              const SearchContext &context) const;

    Callbacks m_callbacks;
};

} // namespace mivolk
