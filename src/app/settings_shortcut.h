#pragma once

#include <QtCore/QtGlobal>
#include <QtCore/qnamespace.h>

namespace mivolk {

// The application-wide shortcut that opens Settings: exactly Ctrl with the comma key. Any other modifier, or
// Caps Lock on (the Lock bit of the X key state), leaves the key to the window that has focus.
inline bool isSettingsShortcut(int key, Qt::KeyboardModifiers modifiers, quint32 nativeModifiers)
{
    constexpr quint32 kXLockMask = 0x2;
    return key == Qt::Key_Comma && modifiers == Qt::ControlModifier && (nativeModifiers & kXLockMask) == 0;
}

} // namespace mivolk
