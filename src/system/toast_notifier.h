#pragma once

#include "base/toast_manager.h"

namespace mivolk {

// How a paste tells the user something.
class ToastNotifying {
public:
    virtual ~ToastNotifying() = default;
    virtual void showToast(const QString &message, ToastType type) = 0;
};

// A 4-second toast through the toast manager; returns at once, the toast follows on the GUI thread.
class DefaultToastNotifier final : public ToastNotifying {
public:
    explicit DefaultToastNotifier(ToastManager &toasts) : m_toasts(toasts) {}
    void showToast(const QString &message, ToastType type) override { m_toasts.showToast(message, type, 4.0); }

private:
    ToastManager &m_toasts;
};

} // namespace mivolk
