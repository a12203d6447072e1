#pragma once

#include "platform/pasteboard.h"

namespace mivolk {

// QClipboard: the text goes to both the CLIPBOARD and the PRIMARY selection, so that Ctrl+V and Shift+Insert (or
// a middle click) paste the same. The application owns both selections until another client takes them.
class QtClipboardPasteboard final : public PasteboardWriting {
public:
    void clearContents() override;
    void setString(const QString &text, PasteboardType type) override;
};

} // namespace mivolk
