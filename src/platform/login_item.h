#pragma once

#include <QtCore/QString>

#include <expected>

namespace mivolk {

// Whether the desktop starts Mivolk when the user logs in, and switching it. Main thread only.
class LoginItem {
public:
    virtual ~LoginItem() = default;

    // The desktop's real state, read afresh at every call.
    virtual bool isEnabled() const = 0;
    // Registers (true) or unregisters (false) Mivolk; the error says why the change could not be made.
    virtual std::expected<void, QString> setEnabled(bool enabled) = 0;
};

} // namespace mivolk
