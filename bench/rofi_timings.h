#pragma once

// rofi, run as a black box beside a benchmark on the same machine and in the same run. Its own timing log
// (G_MESSAGES_DEBUG=Timings) stamps every step with the seconds since its start, so the time of a stretch of steps
// is read without counting the program's start-up.
#include <QtCore/QDeadlineTimer>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>

#include <optional>
#include <vector>

namespace mivolk::bench {

struct RofiStep {
    double seconds = 0; // since rofi started
    QString label;      // the log line's text after its source place, e.g. "Sorting done."
};

// Runs rofi with the arguments (the file as its input, when given, and the environment's additions) until a logged
// step's label holds `until`, then ends it. The steps it logged in order; nothing when rofi is not installed or
// does not get that far within ten seconds.
inline std::optional<std::vector<RofiStep>> rofiTimings(const QStringList &arguments, const QString &input,
                                                        const QString &until, const QProcessEnvironment &additions = {})
{
    const QString rofi = QStandardPaths::findExecutable(QStringLiteral("rofi"));
    if (rofi.isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY")) {
        return std::nullopt;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("G_MESSAGES_DEBUG"), QStringLiteral("Timings"));
    environment.insert(additions);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels); // GLib writes debug messages to the standard output
    // An open pipe on its input keeps rofi waiting before it starts.
    process.setStandardInputFile(input.isEmpty() ? QProcess::nullDevice() : input);
    process.start(rofi, arguments);
    static const QRegularExpression line(QStringLiteral(R"(Timings-DEBUG: \S+: ([0-9.]+) \([0-9.]+\): \S+ ?(.*)$)"));
    std::vector<RofiStep> steps;
    QByteArray pending;
    bool reached = false;
    const QDeadlineTimer deadline(10000);
    while (!reached && !deadline.hasExpired() && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(100);
        pending += process.readAllStandardOutput();
        qsizetype end = 0;
        while (!reached && (end = pending.indexOf('\n')) >= 0) {
            const QString text = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            if (const QRegularExpressionMatch match = line.match(text); match.hasMatch()) {
                steps.push_back({match.captured(1).toDouble(), match.captured(2).trimmed()});
                reached = steps.back().label.contains(until);
            }
        }
    }
    process.kill();
    process.waitForFinished(5000);
    if (!reached) {
        return std::nullopt;
    }
    return steps;
}

// Seconds from the first step whose label holds `from` to the first step after it whose label holds `to`.
inline std::optional<double> rofiStretch(const std::vector<RofiStep> &steps, const QString &from, const QString &to)
{
    for (size_t i = 0; i < steps.size(); ++i) {
        if (!steps[i].label.contains(from)) {
            continue;
        }
        for (size_t j = i + 1; j < steps.size(); ++j) {
            if (steps[j].label.contains(to)) {
                return steps[j].seconds - steps[i].seconds;
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace mivolk::bench
