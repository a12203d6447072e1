// A small Qt text window in a process of its own: the front application that paste tests and the paste benchmark
// paste into. Usage: mivolk_paste_target_window <output file>
// Writes the editor's whole text to the file after each change, and prints "key <steady-clock nanoseconds>" for
// each key press it receives (the same clock as the parent's std::chrono::steady_clock).
#include <QtCore/QFile>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPlainTextEdit>

#include <chrono>
#include <cstdio>

namespace {

class KeyClock final : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            std::printf("key %lld\n",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
            std::fflush(stdout);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    QPlainTextEdit editor;
    editor.setWindowTitle(QStringLiteral("Paste target"));
    editor.resize(300, 120);
    KeyClock clock;
    editor.installEventFilter(&clock);
    QObject::connect(&editor, &QPlainTextEdit::textChanged, [&] {
        QFile file(output);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(editor.toPlainText().toUtf8());
        }
    });
    editor.show();
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
