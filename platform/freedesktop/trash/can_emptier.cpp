// EmptyCans: lists every can up front (cheap: names and d_type only), then removal workers pull
// trashed entries from one shared list while the calling thread reports progress.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/freedesktop/trash/directory_reader.h"
#include "platform/freedesktop/trash/file_identity.h"
#include "platform/freedesktop/trash/trash_engine.h"
#include "platform/freedesktop/trash/tree_remover.h"
#include "platform/freedesktop/trash/unlink_sharing.h"

namespace trash {
namespace {

constexpr int kOpenDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr std::string_view kInfoSuffix = ".trashinfo";
constexpr auto kProgressInterval = std::chrono::milliseconds(50);
constexpr unsigned kMaxWorkers = 4;

struct OpenedCan {
  std::string path;
  int canFd = -1;
  int filesFd = -1;
  int infoFd = -1;
  FileIdentity volume;
};

enum class JobKind : uint8_t { Entry, EntryWithInfo, OrphanInfo };

struct Job {
  uint32_t can;
  JobKind kind;
  unsigned char type;  // d_type of the entry
  size_t name;         // offset of the NUL-terminated name in Plan::names
};

struct Plan {
  std::vector<OpenedCan> cans;
  std::string names;  // all names, each followed by NUL
  std::vector<Job> jobs;
  uint64_t failedCans = 0;
  std::string firstFailedCan;
};

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() > suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Opens a folder of the can; the user's own folder gets u+rwx back if it lost it, since nothing in it could go otherwise.
int OpenCanFolder(int canFd, const char* name, const FileIdentity& volume) {
  int fd = openat(canFd, name, kOpenDirectoryFlags);
  if (fd < 0) return -1;
  FileIdentity identity;
  if (!IdentifyOpenFile(fd, &identity) || !SameMount(identity, volume) || identity.owner != geteuid()) {
    close(fd);
    errno = EXDEV;  // another mount, or another user's folder: either way not this can's to empty
    return -1;
  }
  if (identity.owner == geteuid() && (identity.mode & S_IRWXU) != S_IRWXU) {
    if (fchmod(fd, (identity.mode & 07777) | S_IRWXU) != 0) {
      // Leave it to the removals to report what could not go.
    }
  }
  return fd;
}

void CloseCan(OpenedCan& can) {
  for (int fd : {can.infoFd, can.filesFd, can.canFd}) {
    if (fd >= 0) close(fd);
  }
}

size_t AddName(std::string& names, const char* name) {
  size_t offset = names.size();
  names.append(name);
  names.push_back('\0');
  return offset;
}

// Opens one can and appends its entries to the plan; false when the can itself cannot be used.
bool PlanCan(const Can& can, Plan& plan) {
  OpenedCan opened;
  opened.path = can.path;
  opened.canFd = open(can.path.c_str(), kOpenDirectoryFlags);
  if (opened.canFd < 0) return errno == ENOENT;  // a can that went away meanwhile is simply empty
  FileIdentity identity;
  if (!IdentifyVolume(opened.canFd, &identity) ||
      (can.inode != 0 && (identity.device != can.device || identity.inode != can.inode))) {
    close(opened.canFd);
    return false;  // not the directory that was found: replaced since, leave it alone
  }
  if (identity.owner != geteuid()) {
    close(opened.canFd);
    return false;  // another user's can (a home trash reached through someone else's $HOME): not ours to empty
  }
  for (const OpenedCan& earlier : plan.cans) {
    if (SameFile(earlier.volume, identity)) {
      close(opened.canFd);
      return true;  // listed twice: already planned
    }
  }
  opened.volume = identity;
  opened.filesFd = OpenCanFolder(opened.canFd, "files", opened.volume);
  if (opened.filesFd < 0 && errno != ENOENT) {
    CloseCan(opened);
    return false;
  }
  opened.infoFd = OpenCanFolder(opened.canFd, "info", opened.volume);
  if (opened.infoFd < 0 && errno != ENOENT) {
    CloseCan(opened);
    return false;
  }

  const uint32_t canIndex = static_cast<uint32_t>(plan.cans.size());
  // .trashinfo names, kept aside (in their own buffer) until every entry of files/ has claimed its own.
  std::string infoNames;
  std::vector<size_t> infoOffsets;
  std::vector<unsigned char> infoTypes;
  if (opened.infoFd >= 0) {
    DirectoryReader reader(opened.infoFd);
    DirectoryEntry entry;
    while (reader.Next(&entry)) {
      if (entry.type == DT_DIR || !EndsWith(entry.name, kInfoSuffix)) continue;  // not ours to remove
      infoOffsets.push_back(AddName(infoNames, entry.name));
      infoTypes.push_back(entry.type);
    }
  }
  std::vector<std::string_view> sortedInfo;
  sortedInfo.reserve(infoOffsets.size());
  for (size_t offset : infoOffsets) sortedInfo.emplace_back(infoNames.c_str() + offset);
  std::sort(sortedInfo.begin(), sortedInfo.end());
  std::vector<bool> claimed(sortedInfo.size(), false);

  if (opened.filesFd >= 0) {
    DirectoryReader reader(opened.filesFd);
    DirectoryEntry entry;
    std::string infoName;
    while (reader.Next(&entry)) {
      infoName.assign(entry.name).append(kInfoSuffix);
      auto found = std::lower_bound(sortedInfo.begin(), sortedInfo.end(), std::string_view(infoName));
      JobKind kind = JobKind::Entry;
      if (found != sortedInfo.end() && *found == infoName) {
        claimed[static_cast<size_t>(found - sortedInfo.begin())] = true;
        kind = JobKind::EntryWithInfo;
      }
      plan.jobs.push_back(Job{canIndex, kind, entry.type, AddName(plan.names, entry.name)});
    }
  }
  for (size_t i = 0; i < sortedInfo.size(); ++i) {
    if (claimed[i]) continue;
    std::string orphan(sortedInfo[i]);
    plan.jobs.push_back(Job{canIndex, JobKind::OrphanInfo, DT_REG, AddName(plan.names, orphan.c_str())});
  }
  plan.cans.push_back(std::move(opened));
  return true;
}

struct Tally {
  std::atomic<uint64_t> done{0};
  std::atomic<uint64_t> removed{0};
  std::atomic<uint64_t> failed{0};
  std::mutex mutex;  // guards firstFailedPath and finishedWorkers
  std::condition_variable changed;
  std::string firstFailedPath;
  unsigned finishedWorkers = 0;

  void Fail(const std::string& path) {
    failed.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(mutex);
    if (firstFailedPath.empty()) firstFailedPath = path;
  }
};

// One trashed entry: the item in files/ first, then its .trashinfo, so a failure never orphans the item.
void RunJob(const Plan& plan, const Job& job, TreeRemover& remover, Tally& tally) {
  const OpenedCan& can = plan.cans[job.can];
  const char* name = plan.names.c_str() + job.name;
  if (job.kind == JobKind::OrphanInfo) {
    if (unlinkat(can.infoFd, name, 0) == 0 || errno == ENOENT) {
      tally.removed.fetch_add(1, std::memory_order_relaxed);
    } else {
      tally.Fail(can.path + "/info/" + name);
    }
    return;
  }
  std::string failedPath;
  if (!remover.Remove(can.filesFd, name, job.type, can.volume, &failedPath)) {
    tally.Fail(can.path + "/files/" + failedPath);
    return;
  }
  if (job.kind == JobKind::EntryWithInfo) {
    std::string infoName = std::string(name) + std::string(kInfoSuffix);
    if (unlinkat(can.infoFd, infoName.c_str(), 0) != 0 && errno != ENOENT) {
      tally.Fail(can.path + "/info/" + infoName);
      return;
    }
  }
  tally.removed.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

Report EmptyCans(const std::vector<Can>& cans, const std::function<void(Progress)>& progress) {
  Plan plan;
  for (const Can& can : cans) {
    if (!PlanCan(can, plan)) {
      ++plan.failedCans;
      if (plan.firstFailedCan.empty()) plan.firstFailedCan = can.path;
    }
  }
  const uint64_t total = plan.jobs.size();
  if (progress) progress(Progress{0, total});

  Tally tally;
  std::atomic<size_t> nextJob{0};
  unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkers);
  if (total == 0) workers = 0;  // with even one entry the others help: it may be one huge directory
  UnlinkSharing sharing(workers);
  auto work = [&](UnlinkSharing* helpers) {
    TreeRemover remover(TreeRemover::kDefaultOpenDirectoryLimit, helpers);
    for (size_t index; (index = nextJob.fetch_add(1, std::memory_order_relaxed)) < plan.jobs.size();) {
      RunJob(plan, plan.jobs[index], remover, tally);
      tally.done.fetch_add(1, std::memory_order_relaxed);
    }
  };
  std::vector<std::thread> threads;
  UnlinkSharing* const helpers = workers > 1 ? &sharing : nullptr;
  for (unsigned i = 0; i < workers; ++i) {
    try {
      threads.emplace_back([&] {
        work(helpers);
        // Out of entries: help whoever still empties a big directory.
        sharing.HelpUntilOwnersFinish();
        std::lock_guard<std::mutex> lock(tally.mutex);
        ++tally.finishedWorkers;
        tally.changed.notify_all();
      });
    } catch (const std::system_error&) {
      for (unsigned missing = i; missing < workers; ++missing) sharing.Resign();
      workers = i;
      break;
    }
  }
  if (workers == 0) work(nullptr);  // no thread to be had: empty on the calling thread, progress at the end
  {
    std::unique_lock<std::mutex> lock(tally.mutex);
    uint64_t reported = 0;
    while (tally.finishedWorkers < workers) {
      tally.changed.wait_for(lock, kProgressInterval);
      uint64_t done = tally.done.load(std::memory_order_relaxed);
      if (progress && done != reported && tally.finishedWorkers < workers) {
        reported = done;
        lock.unlock();
        progress(Progress{done, total});
        lock.lock();
      }
    }
  }
  for (std::thread& thread : threads) thread.join();

  for (OpenedCan& can : plan.cans) {
    // The size cache goes rather than being truncated: readers treat a missing cache like an empty one,
    // and unlinking can never write through a hard link into data outside the can.
    if (unlinkat(can.canFd, "directorysizes", 0) != 0) {
      // Absent already, or not a plain file: nothing to clear.
    }
    CloseCan(can);
  }
  if (progress) progress(Progress{total, total});

  Report report;
  report.removedEntries = tally.removed.load();
  report.failedEntries = tally.failed.load() + plan.failedCans;
  report.firstFailedPath = !plan.firstFailedCan.empty() ? plan.firstFailedCan : tally.firstFailedPath;
  return report;
}

}  // namespace trash
