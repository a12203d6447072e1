#pragma once

#include "platform/hotkey_backend.h"

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace mivolk::test {

// A desktop that grabs whatever it is asked to, unless told to refuse a combination or to lack hot keys
// altogether. press() delivers a press the way the desktop would, straight into the installed handler.
class FakeHotkeyBackend final : public HotkeyBackend {
public:
    int installStatus = 0;                                   // non-zero: no hot keys on this desktop
    std::set<std::pair<std::uint32_t, std::uint32_t>> taken; // combinations another client holds

    std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> grabs; // id -> (key code, modifiers)
    std::vector<std::uint32_t> registerCalls;                               // ids asked for, in order
    std::vector<std::uint32_t> unregisterCalls;
    bool handlerInstalled = false;

    int installEventHandler(PressedHandler handler) override
    {
        if (installStatus != 0) {
            return installStatus;
        }
        m_handler = std::move(handler);
        handlerInstalled = true;
        return 0;
    }

    void removeEventHandler() override
    {
        m_handler = nullptr;
        handlerInstalled = false;
    }

    int registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers, std::uint32_t id) override
    {
        registerCalls.push_back(id);
        if (taken.contains({keyCode, modifiers})) {
            return 10; // BadAccess
        }
        grabs[id] = {keyCode, modifiers};
        return 0;
    }

    void unregisterHotkey(std::uint32_t id) override
    {
        unregisterCalls.push_back(id);
        grabs.erase(id);
    }

    void press(std::uint32_t id)
    {
        if (m_handler) {
            m_handler(id);
        }
    }

    // The id grabbed for a combination, or 0.
    std::uint32_t idOf(std::uint32_t keyCode, std::uint32_t modifiers) const
    {
        for (const auto &[id, combination] : grabs) {
            if (combination == std::pair{keyCode, modifiers}) {
                return id;
            }
        }
        return 0;
    }

private:
    PressedHandler m_handler;
};

} // namespace mivolk::test
