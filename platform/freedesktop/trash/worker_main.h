#pragma once
// The volume worker's program (purgo-trash-worker), callable from a main() of its own.

namespace trash::worker {

// Runs the worker for the command line (usage in worker_main.cpp); returns its exit status: 0 after a report,
// 1 when it could not finish one, 2 for a command line it does not understand.
int WorkerMain(int argc, char** argv);

}  // namespace trash::worker
