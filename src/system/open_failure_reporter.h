#pragma once

#include "platform/file_revealer.h"
#include "platform/url_opener.h"

#include <QtCore/QString>

class QUrl;

namespace mivolk {

class ToastManager;

// Stands in front of the desktop's URL opener and file revealer: every open or reveal the desktop could not carry
// out shows a warning toast that says what could not be opened and where it is, so that the person can go there
// by hand. Callers hand their addresses and paths to this one and tell the user nothing themselves. The open may
// come from any thread (the toast manager queues onto its own); reveal on the GUI thread, as the revealer asks.
class OpenFailureReporter final : public UrlOpener, public FileRevealer {
public:
    // opener, revealer and toasts must outlive the reporter.
    OpenFailureReporter(UrlOpener &opener, FileRevealer &revealer, ToastManager &toasts);

    bool openUrl(const QUrl &url) override;
    bool revealInFileManager(const QString &path) override;

    // The toasts' texts, paths and addresses written out in full. What failed and where come first: a toast cut
    // short for its length loses the reason before the path.
    static QString openFailureMessage(const QUrl &url);
    static QString revealFailureMessage(const QString &path);

private:
    UrlOpener &m_opener;
    FileRevealer &m_revealer;
    ToastManager &m_toasts;
};

} // namespace mivolk
