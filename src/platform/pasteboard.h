#pragma once

#include <QtCore/QString>

namespace mivolk {

enum class PasteboardType {
    string, // plain text (UTF-8)
};

// Where copied text goes: the desktop's clipboard. Callable from any thread.
class PasteboardWriting {
public:
    virtual ~PasteboardWriting() = default;
    virtual void clearContents() = 0;
    virtual void setString(const QString &text, PasteboardType type) = 0;
};

} // namespace mivolk
