#pragma once

#include "platform/url_opener.h"

#include <QtCore/QList>
#include <QtCore/QUrl>

namespace mivolk::test {

// A URL opener that opens nothing and keeps every address it was handed.
class RecordingUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

} // namespace mivolk::test
