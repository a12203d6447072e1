#pragma once

#include <functional>
#include <stop_token>

class QProcess;

namespace mivolk {

// A child process that a stop ends (the application's quit), so that no wait for one holds up a quit or outlives it.
// Both calls are for the thread that waits for the child, and only that thread ends it: its pid is then still its
// own, the child not yet waited for.
namespace ChildProcess {

// What becomes of what a child writes to its standard error.
enum class Errors { discarded, read };

// Starts process (program and arguments set; standard output as set) with no shell, standard input from /dev/null,
// standard error discarded or kept for reading, in a session of its own so that it has no terminal to ask anything on
// and leads a process group of its own. The kernel ends it when the thread that started it ends, so it never outlives
// Mivolk, however Mivolk ends. childSetup, when given, runs in the child too. False, with nothing started, when it
// could not start or a stop was requested.
bool start(QProcess &process, const std::stop_token &stop, const std::function<void()> &childSetup = {},
           Errors errors = Errors::discarded);

// Ends the child where it is, with every process it started that is still in its process group, and reaps it. The
// group is ended before the child is reaped, so its number cannot have gone to another group meanwhile.
void end(QProcess &process);

// Ends the child at once when a stop was requested; true when it was ended.
bool endOnStop(QProcess &process, const std::stop_token &stop);

// Waits until the child has ended by itself, reading what it prints meanwhile; false when a stop ended it first.
// whileWaiting, when given, is called after each read, and once more after the child ended, to take what was read.
bool waitToEnd(QProcess &process, const std::stop_token &stop, const std::function<void()> &whileWaiting = {});

} // namespace ChildProcess

} // namespace mivolk
