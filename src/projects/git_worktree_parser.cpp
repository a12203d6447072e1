/*
 * Runs git's porcelain worktree listing for a folder as a child process that a stop token can end.
 * It waits for the process to finish and accepts only a normal exit with code 0. It decodes the
 * output as UTF-8 and keeps the paths of the "worktree " lines. Each failure is logged and gives
 * an empty list.
 */
#include "projects/git_worktree_parser.h"

#include "base/app_logger.h"
#include "base/child_process.h"
#include "base/pool_wait.h"

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringDecoder>

namespace mivolk {

namespace {

const QLoggingCategory &logger()
{
    // The category is looked up once, on first use; initialising a function-local static is
    // thread-safe.
    static const QLoggingCategory &category = AppLogger::logger(QStringLiteral("GitWorktreeParser"));
    return category;
}

} // namespace

QStringList GitWorktreeParser::getWorktrees(const QString &folder, const std::stop_token &stop)
{
    const PoolWait waiting; // for git
    QProcess process;
    // Going through env lets git be found on the PATH rather than at a fixed location.
    process.setProgram(QStringLiteral("/usr/bin/env"));
    process.setArguments({QStringLiteral("git"), QStringLiteral("-C"), folder, QStringLiteral("worktree"),
                          QStringLiteral("list"), QStringLiteral("--porcelain")});
    if (!ChildProcess::start(process, stop)) {
        // A start refused because a stop was already requested is expected at quit, so it is not
        // logged as a failure.
        if (!stop.stop_requested()) {
            qCWarning(logger()).noquote() << "❌ Could not start git for" << folder << ":" << process.errorString();
        }
        return {};
    }
    // Output is read into the process buffer while waiting, so a long listing cannot stall git. A git that never
    // answers (a folder on a network mount that hangs) is ended by the stop.
    if (!ChildProcess::waitToEnd(process, stop)) {
        qCInfo(logger()).noquote() << "⚠️ git worktree list for" << folder << "was stopped";
        return {};
    }
    // A crashed git reports NormalExit as false, so both a crash and a non-zero code end here.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qCInfo(logger()).noquote() << "⚠️ git worktree list failed for" << folder << "(exit code"
                                   << QString::number(process.exitCode()) + ")";
        return {};
    }
    const QByteArray output = process.readAllStandardOutput();
    // The whole output is decoded in one call, so no decoder state has to carry over between
    // calls.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(output);
    if (decoder.hasError()) {
        qCWarning(logger()).noquote() << "⚠️ git worktree list for" << folder << "printed text that is not UTF-8";
        return {};
    }
    return parse(text);
}

QStringList GitWorktreeParser::parse(const QString &output)
{
    static const QLatin1String prefix("worktree ");
    // \R matches any line-break sequence, so "\r\n" endings leave no "\r" on a path; "worktree
    // /a\nHEAD x\n\nworktree /b\n" gives "/a" and "/b".
    static const QRegularExpression lineBreak(QStringLiteral("\\R"));
    QStringList paths;
    for (const QString &line : output.split(lineBreak)) {
        if (line.startsWith(prefix)) {
            paths.append(line.mid(prefix.size()));
        }
    }
    return paths;
}

} // namespace mivolk
