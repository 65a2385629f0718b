#pragma once
// A volume worker's process from its start to its end. It is started with posix_spawn holding nothing of the
// program's but its pipes and the counts it shares; one seen to end is reaped; one given up is killed and, when a dead
// place holds it in the kernel past SIGKILL (until the mount goes), stranded: waited for on a thread of its own and
// remembered for its place, which gets no new worker while the last one is stuck there. However often the
// long-running program empties, the stuck processes and the threads waiting for them stay one per place.

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/freedesktop/trash/fd_calls.h"
#include "platform/freedesktop/trash/trash_engine.h"

namespace trash {

// The worker program: env.workerPath, else purgo-trash-worker beside the running program (a build tree, or a program
// installed with it), else the installed one; never fails.
std::string WorkerPath(const Environment& env);

// One worker on one place. However its owner leaves (an exception from a progress callback too), the pipes are
// closed and the process is killed, unless it was seen to end, and reaped or stranded.
struct WorkerProcess {
    explicit WorkerProcess(std::string placeKey) : place(std::move(placeKey)) {}
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;
    ~WorkerProcess();

    // Starts program with arguments (after its name): the report pipe as its standard output, /dev/null as its
    // error output, the stop pipe as its input, the shared counts at descriptor 3 when they could be made, nothing
    // else open, "/" as its directory and default signal handling. false with errno set when it cannot.
    bool Start(const std::string& program, const std::vector<std::string>& arguments);

    // Asks it to stop after the entry under way (a byte, then the end of the stop pipe); never fails, and never
    // raises SIGPIPE in this process when it has just ended.
    void AskToStop();

    pid_t child = -1;
    UniqueFd reports;               // the read end of its report pipe
    UniqueFd stop;                  // the write end of its stop pipe; closing it asks the worker to stop
    EntryCounts* counts = nullptr;  // shared with it; null when none could be made
    bool ended = false;             // it closed its end of the report pipe
    const std::string place;        // what it works on, as WorkerStuckOn knows it
};

// True while a worker given up on place (any text naming it) has not ended; never fails.
bool WorkerStuckOn(const std::string& place);

// Waits for a child that has ended or been killed (a worker seen to end, a volume probe's child); one stuck in the
// kernel on a dead mount (that even SIGKILL does not end at once) is waited for on a thread of its own, never by the
// caller. Never fails.
void ReapChild(pid_t child);

}  // namespace trash
