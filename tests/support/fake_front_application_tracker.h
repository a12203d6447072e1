#pragma once

#include "platform/front_application_tracker.h"

#include <QtCore/QList>

namespace mivolk::test {

// A desktop whose front application the test sets; activation brings an application to the front unless told
// that it will not come.
class FakeFrontApplicationTracker final : public FrontApplicationTracker {
public:
    std::optional<RunningApplication> frontApplication() const override { return front; }
    bool activate(const RunningApplication &application) override
    {
        activated.append(application);
        if (activates) {
            front = application;
        }
        return true;
    }

    std::optional<RunningApplication> front;
    QList<RunningApplication> activated;
    bool activates = true;
};

} // namespace mivolk::test
