#pragma once

#include "platform/event_store.h"

#include <memory>

namespace mivolk {

// The desktop's calendars as Evolution Data Server keeps them. A thread of its own talks to the source registry
// and keeps one open client per enabled calendar, whose changes it reports; access is granted once the registry
// answers and denied when it cannot be reached (no session bus, EDS not installed). Until the first answer the
// status is notDetermined; the change handler is called when it is known.
class EdsEventStore final : public EventStore {
public:
    EdsEventStore();
    ~EdsEventStore() override;
    EdsEventStore(const EdsEventStore &) = delete;
    EdsEventStore &operator=(const EdsEventStore &) = delete;

    CalendarAuthorizationStatus authorizationStatus() const override;
    QList<StoreEvent> events(const QDateTime &start, const QDateTime &end) const override;
    // Evolution opens at the day; another calendar application cannot be told a day, which is reported.
    std::expected<void, QString> showDay(const QDate &day, const QString &dayText) override;
    // The desktop's application for calendar files (text/calendar).
    bool openCalendarApplication() override;
    void setChangeHandler(std::function<void()> onChange) override;

    struct Private;

private:
    std::unique_ptr<Private> d;
};

} // namespace mivolk
