#include "platform/freedesktop/trash/volume_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace trash {
namespace {

// A child stuck in the kernel on a dead mount may take a while to die even after SIGKILL;
// waiting for it belongs on a thread of its own, never on the caller.
void ReapInBackground(pid_t child) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    pid_t done = waitpid(child, nullptr, WNOHANG);
    if (done == child || (done < 0 && errno != EINTR)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::thread([child] {
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

void WaitForChild(pid_t child) {
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

bool StatProbe(const std::string& directory) {
  struct stat status;
  struct statfs volume;
  return stat(directory.c_str(), &status) == 0 && statfs(directory.c_str(), &volume) == 0;
}

ProbeOutcome ProbeVolume(const std::string& directory, double seconds, const ProbeFunction& probe) {
  auto run = [&]() { return probe ? probe(directory) : StatProbe(directory); };
  if (seconds <= 0) return run() ? ProbeOutcome::Answered : ProbeOutcome::Failed;

  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return ProbeOutcome::Failed;
  pid_t child = fork();
  if (child < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return ProbeOutcome::Failed;
  }
  if (child == 0) {
    close(pipeFds[0]);
    char answer = run() ? 'y' : 'n';
    ssize_t ignored = write(pipeFds[1], &answer, 1);
    (void)ignored;
    _exit(0);
  }
  close(pipeFds[1]);

  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  ProbeOutcome outcome = ProbeOutcome::TimedOut;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd waitFor{pipeFds[0], POLLIN, 0};
    int ready = poll(&waitFor, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char answer = 'n';
    ssize_t got;
    do {
      got = read(pipeFds[0], &answer, 1);
    } while (got < 0 && errno == EINTR);
    outcome = (got == 1 && answer == 'y') ? ProbeOutcome::Answered : ProbeOutcome::Failed;
    break;
  }
  close(pipeFds[0]);
  if (outcome == ProbeOutcome::TimedOut) {
    kill(child, SIGKILL);
    ReapInBackground(child);
  } else {
    WaitForChild(child);  // it has answered and is on its way out
  }
  return outcome;
}

}  // namespace trash
