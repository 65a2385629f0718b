// purgo-trash-worker's entry point: the program is WorkerMain.

#include "platform/freedesktop/trash/worker_main.h"

int main(int argc, char** argv) { return trash::worker::WorkerMain(argc, argv); }
