#include "platform/linux/qt_clipboard_pasteboard.h"

#include "base/pool_wait.h"

#include <QtCore/QThread>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include <functional>

namespace mivolk {

namespace {

QList<QClipboard::Mode> modes(const QClipboard *clipboard)
{
    QList<QClipboard::Mode> result{QClipboard::Clipboard};
    if (clipboard->supportsSelection()) {
        result.append(QClipboard::Selection);
    }
    return result;
}

// The clipboard belongs to the GUI thread; actions run on the pool. Waiting for the GUI thread keeps the order of
// the calls and has the text in place when the call returns.
void onGuiThread(const std::function<void()> &work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app == nullptr) {
        return;
    }
    if (QThread::currentThread() == app->thread()) {
        work();
    } else {
        const PoolWait waiting;
        QMetaObject::invokeMethod(app, work, Qt::BlockingQueuedConnection);
    }
}

} // namespace

void QtClipboardPasteboard::clearContents()
{
    onGuiThread([] {
        QClipboard *clipboard = QGuiApplication::clipboard();
        for (QClipboard::Mode mode : modes(clipboard)) {
            clipboard->clear(mode);
        }
    });
}

void QtClipboardPasteboard::setString(const QString &text, PasteboardType type)
{
    switch (type) {
    case PasteboardType::string:
        break;
    }
    onGuiThread([&text] {
        QClipboard *clipboard = QGuiApplication::clipboard();
        for (QClipboard::Mode mode : modes(clipboard)) {
            clipboard->setText(text, mode);
        }
    });
}

} // namespace mivolk
