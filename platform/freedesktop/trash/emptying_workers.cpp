// EmptyAllCans: each place (the home trash, then every volume) is emptied by a purgo-trash-worker process that
// this one watches through a pipe (its process: worker_process.h), hearing its records and merging its report.

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/freedesktop/trash/can_finder.h"
#include "platform/freedesktop/trash/cancellation.h"
#include "platform/freedesktop/trash/trash_engine.h"
#include "platform/freedesktop/trash/trashrc_status.h"
#include "platform/freedesktop/trash/wall_clock.h"
#include "platform/freedesktop/trash/worker_process.h"
#include "platform/freedesktop/trash/worker_protocol.h"

namespace trash {
namespace {

using Clock = std::chrono::steady_clock;

// How long a worker asked to stop gets to finish the entry under way and report before it is killed. A kill then
// leaves nothing a file manager lists (a directory under way is out of files/ with its .trashinfo, and emptied
// next time), so this only needs to let most entries finish, and keeps a Cancel well within a second.
constexpr auto kStopGrace = std::chrono::milliseconds(500);

Clock::duration Seconds(double seconds) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// What one worker said.
struct Heard {
    bool greeted = false;    // its first record came, with our protocol version
    bool refused = false;    // it speaks another version of the protocol (a worker from another build)
    bool cancelled = false;  // the emptying was cancelled while it worked
    bool answered = false;   // it reached its place (a volume's top directory, the home trash)
    bool finished = false;   // it sent its report
    std::vector<std::string> cans;
    uint64_t done = 0;
    uint64_t total = 0;
    uint64_t removed = 0;  // of done: what stays removed if the worker is given up before its report
    uint64_t failed = 0;   // of done, known only from the shared counts
    uint64_t newer = 0;    // likewise
    uint64_t movedAway = 0;
    Report report;  // its end as it told it (Unexamined, Kept, Report), complete once finished
    bool located = false;
    dev_t rootDevice = 0;
    std::string rootPath;
    std::string givenUp;  // without a report: why it was not started, or given up (for Environment::note)
};

void Hear(std::string_view line, Heard& heard) {
    worker::Record record;
    const bool understood = worker::ParseRecord(line, &record);
    if (!heard.greeted) {
        // Anything but our own greeting first: not a worker this program can trust to report truthfully.
        heard.greeted = understood && record.verb == worker::Verb::Hello && record.version == worker::kVersion;
        heard.refused = !heard.greeted;
        return;
    }
    if (!understood) return;  // a line cut short by a worker that died: what it means is not guessed
    switch (record.verb) {
        case worker::Verb::Hello:
        case worker::Verb::Alive:
            break;
        case worker::Verb::Open:
            heard.answered = true;
            break;
        case worker::Verb::Can:
            heard.answered = true;
            heard.cans.push_back(std::move(record.path));
            break;
        case worker::Verb::Kept:
        case worker::Verb::Unexamined:
            worker::TakeEnd(record, &heard.report);
            break;
        case worker::Verb::Progress:
            heard.done = record.done;
            heard.total = record.total;
            heard.removed = record.removed;
            break;
        case worker::Verb::Root:
            heard.rootDevice = static_cast<dev_t>(record.device);
            heard.rootPath = std::move(record.path);
            heard.located = true;
            break;
        case worker::Verb::Report:
            worker::TakeEnd(record, &heard.report);
            heard.finished = true;
            break;
    }
}

std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

// Why a worker that did not report was given up, for Environment::note.
std::string WhyGivenUp(const Heard& heard, bool ended, bool reached, double answerSeconds, double stallSeconds) {
    if (heard.refused) return "its worker speaks another version of the records (a worker of another build)";
    if (heard.cancelled) {
        return ended ? "its worker stopped for the cancel"
                     : "its worker was killed: it had not stopped " +
                           SecondsText(std::chrono::duration<double>(kStopGrace).count()) + " after the cancel";
    }
    if (ended) return "its worker ended without a report";
    if (!heard.greeted) return "its worker was killed: it had not started within " + SecondsText(stallSeconds);
    if (!reached) return "its worker was killed: the place did not answer within " + SecondsText(answerSeconds);
    return "its worker was killed: it had said nothing for " + SecondsText(stallSeconds);
}

// Runs one worker for place to its end, or until it has said nothing for too long: stallSeconds until its greeting
// (starting a process may take long on a starved machine, and the place is not touched before it), answerSeconds from
// there until it has reached its place, stallSeconds between words after that. key names the place for WorkerStuckOn.
// onWord is called after each word.
Heard RunWorker(const Environment& env, const worker::Place& place, const std::string& key, double answerSeconds,
                const std::function<void(const Heard&)>& onWord) {
    Heard heard;
    if (env.cancel != nullptr && env.cancel->Cancelled()) {
        heard.cancelled = true;
        heard.givenUp = "not started: the emptying was cancelled";
        return heard;
    }
    if (WorkerStuckOn(key)) {  // the last one is still stuck there: not answering, as before
        heard.givenUp = "not started: the worker given up there last time is still stuck";
        return heard;
    }
    WorkerProcess worker(key);
    if (!worker.Start(WorkerPath(env), worker::FormatPlace(place))) {
        heard.givenUp = std::string("its worker could not be started: ") + std::strerror(errno);
        return heard;
    }
    auto deadline = Clock::now() + Seconds(env.stallSeconds);
    auto reachBy = deadline;
    std::string pending;
    char chunk[4096];
    while (!worker.ended && !heard.refused) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        if (!heard.cancelled && env.cancel != nullptr && env.cancel->Cancelled()) {
            // Asked to stop, it finishes the entry under way with its .trashinfo and reports; killed after the grace.
            heard.cancelled = true;
            worker.AskToStop();
            deadline = std::min(deadline, Clock::now() + kStopGrace);
            continue;
        }
        pollfd wait[2] = {{worker.reports.get(), POLLIN, 0},
                          {env.cancel && !heard.cancelled ? env.cancel->fd() : -1, POLLIN, 0}};
        int ready = poll(wait, 2, static_cast<int>(std::min<long long>(left, 60000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        if (ready == 0 || wait[0].revents == 0) continue;
        ssize_t got = read(worker.reports.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            worker.ended = true;
            break;
        }
        const bool greetedBefore = heard.greeted;
        pending.append(chunk, static_cast<size_t>(got));
        for (size_t newline; !heard.refused && (newline = pending.find('\n')) != std::string::npos;) {
            Hear(std::string_view(pending).substr(0, newline), heard);
            pending.erase(0, newline + 1);
        }
        if (!heard.greeted) continue;  // no word counts before the greeting
        if (!greetedBefore) reachBy = Clock::now() + Seconds(answerSeconds);
        const bool reached = heard.answered || heard.finished || heard.located;
        if (!heard.cancelled) deadline = reached ? Clock::now() + Seconds(env.stallSeconds) : reachBy;
        if (onWord) onWord(heard);
    }
    // Given up, or ended without its report (killed by the system, crashed): its last progress record may be 50 ms
    // old, so what it had dealt with is read from the counts it kept, once it can add nothing more to them.
    if (!worker.ended || heard.refused || !heard.finished) {
        heard.finished = false;
        if (worker.counts != nullptr && !heard.refused) {
            if (!worker.ended) kill(worker.child, SIGKILL);
            pollfd end{worker.reports.get(), 0, 0};  // hung up once it has died; one stuck in the kernel adds nothing
            while (poll(&end, 1, 50) < 0 && errno == EINTR) {
            }
            const Progress counted = worker.counts->Snapshot();
            // Its records come from these counts: counts behind them were never kept (the worker could not map
            // them), and its records are all there is.
            if (counted.done >= heard.done && counted.total >= heard.total) {
                heard.done = counted.done;
                heard.total = counted.total;
                heard.removed = counted.removed;
                heard.failed = worker.counts->failed.load();
                heard.newer = worker.counts->newer.load();
                heard.movedAway = worker.counts->movedAway.load();
            } else if (env.note) {
                env.note("counts not kept by the worker of " + key + ": its last report is all there is");
            }
        } else if (!heard.refused && env.note) {
            env.note("no counts shared with the worker of " + key + ": its last report is all there is");
        }
    }
    if (!heard.finished && env.note) {
        heard.givenUp =
            WhyGivenUp(heard, worker.ended, heard.answered || heard.located, answerSeconds, env.stallSeconds);
    }
    return heard;
}

// The name a place is reported by: the home trash's path, a volume's first mount point, a root path.
std::string NameOf(const worker::Place& place) {
    switch (place.kind) {
        case worker::Place::Kind::Locate:
            return place.rootPath;
        case worker::Place::Kind::Home: {
            Environment env;
            env.home = place.home;
            env.xdgDataHome = place.xdgDataHome;
            return HomeCanPath(env);
        }
        case worker::Place::Kind::Volume:
            return place.mounts.front().mountPoint;
    }
    return "";
}

// The place as WorkerStuckOn knows it: a volume by its mount, which a new mount there is not.
std::string KeyOf(const worker::Place& place) {
    switch (place.kind) {
        case worker::Place::Kind::Locate:
            return "locate " + place.rootPath;
        case worker::Place::Kind::Home:
            return "home " + NameOf(place);
        case worker::Place::Kind::Volume:
            return "volume " + std::to_string(place.mounts.front().mountId) + " " + place.mounts.front().mountPoint;
    }
    return "";
}

}  // namespace

Report EmptyAllCans(const Environment& env, const char* rootPath, const std::function<void(Progress)>& progress) {
    Report all;
    const time_t started = WallClockNow();  // the click: what is trashed after it stays
    uint64_t doneBefore = 0;                // of the places already dealt with
    uint64_t totalBefore = 0;
    auto tell = [&](uint64_t done, uint64_t total, uint64_t removed) {
        if (progress) progress(Progress{doneBefore + done, totalBefore + total, all.removedEntries + removed});
    };
    auto note = [&env](const std::string& line) {
        if (env.note) env.note(line);
    };
    auto placesOf = [](const Heard& heard, const std::string& place) {
        return heard.cans.empty() ? std::vector<std::string>{place} : heard.cans;
    };
    auto giveUp = [&](const Heard& heard, const std::string& place) {
        note("gave up " + place + ": " + heard.givenUp);
        // What it had removed is gone for good, whatever became of the rest.
        all.removedEntries += heard.removed;
        all.failedEntries += heard.failed;
        all.newerEntries += heard.newer;
        all.movedAwayEntries += heard.movedAway;
        const uint64_t left = heard.total > heard.done ? heard.total - heard.done : 0;
        const std::vector<std::string> where = placesOf(heard, place);
        if (heard.cancelled) {
            // Stopped for the cancel: what it had not dealt with stays, and is no failure. A place it had listed and
            // finished was emptied, whatever came after.
            all.stoppedEntries += left;
            const bool finishedAll = heard.total > 0 && left == 0;
            if (!finishedAll) all.notReached.insert(all.notReached.end(), where.begin(), where.end());
            return;
        }
        all.failedEntries += std::max<uint64_t>(left, 1);
        all.notExamined.insert(all.notExamined.end(), where.begin(), where.end());
    };
    auto noteUnexamined = [&](const Heard& heard, const std::string& place) {
        for (const std::string& path : heard.report.notExamined) note("could not examine " + path + " (" + place + ")");
    };
    tell(0, 0, 0);

    std::optional<dev_t> device;
    std::string rootReal;
    dev_t rootDevice = 0;
    if (rootPath != nullptr) {
        worker::Place locate;
        locate.kind = worker::Place::Kind::Locate;
        locate.rootPath = rootPath;
        Heard located = RunWorker(env, locate, KeyOf(locate), env.probeSeconds, nullptr);
        if (!located.located) {
            if (located.cancelled && !located.finished) {
                note("did not reach " + std::string(rootPath) + ": the emptying was cancelled");
                all.notReached.push_back(rootPath);
                all.cancelled = true;
            } else if (!located.finished) {
                giveUp(located, rootPath);  // no answer about it: it could not be examined
            } else {
                noteUnexamined(located, rootPath);
                all.failedEntries += located.report.failedEntries;
                all.notExamined = located.report.notExamined;
            }
            tell(0, 0, 0);
            return all;
        }
        rootDevice = located.rootDevice;
        device = rootDevice;
        rootReal = located.rootPath;
    }

    std::vector<worker::Place> places;
    worker::Place home;
    home.kind = worker::Place::Kind::Home;
    home.home = env.home;
    home.xdgDataHome = env.xdgDataHome;
    places.push_back(home);
    for (std::vector<MountEntry>& mounts : CandidateMounts(env, rootPath ? &rootReal : nullptr, rootDevice)) {
        worker::Place volume;
        volume.kind = worker::Place::Kind::Volume;
        volume.mounts = std::move(mounts);
        places.push_back(std::move(volume));
    }

    for (worker::Place& place : places) {
        place.uid = env.uid;
        place.device = device;
        place.started = started;
        const std::string name = NameOf(place);
        const bool isHome = place.kind == worker::Place::Kind::Home;
        if (isHome && name.empty()) {
            note("no home trash: neither $XDG_DATA_HOME nor $HOME is an absolute path");
            continue;
        }
        // A volume gets the probe's time to answer once its worker runs; the home trash is expected to be there
        // and gets more. A place dropped for time is a failure, named.
        Heard heard = RunWorker(env, place, KeyOf(place), isHome ? env.stallSeconds : env.probeSeconds,
                                [&](const Heard& sofar) { tell(sofar.done, sofar.total, sofar.removed); });
        for (const std::string& can : heard.cans) {
            note("found the can " + can + (can == name ? "" : " (" + name + ")"));  // the home trash is its place
        }
        if (heard.finished) {
            if (heard.cans.empty() && heard.report.notExamined.empty()) {
                note(isHome ? "no home trash at " + name : "no can of the user on " + name);
            }
            noteUnexamined(heard, name);
            all.removedEntries += heard.report.removedEntries;
            all.failedEntries += heard.report.failedEntries;
            if (all.firstFailedPath.empty()) all.firstFailedPath = heard.report.firstFailedPath;
            all.notExamined.insert(all.notExamined.end(), heard.report.notExamined.begin(),
                                   heard.report.notExamined.end());
            all.newerEntries += heard.report.newerEntries;
            all.keptInfoFiles += heard.report.keptInfoFiles;
            all.movedAwayEntries += heard.report.movedAwayEntries;
            all.stoppedEntries += heard.report.stoppedEntries;
            if (heard.report.stoppedEntries > 0) {
                note("stopped in " + name + " for the cancel");
                const std::vector<std::string> where = placesOf(heard, name);
                all.notReached.insert(all.notReached.end(), where.begin(), where.end());
            }
        } else {
            giveUp(heard, name);
        }
        totalBefore += heard.total;  // a place given up counts as dealt with: what stayed is in failedEntries
        doneBefore = totalBefore;
        tell(0, 0, 0);
    }
    // A cancel that came once everything was done left nothing as it was: it changes nothing.
    all.cancelled = !all.notReached.empty() || all.stoppedEntries > 0;
    const bool nothingStayed = !all.cancelled && all.failedEntries == 0 && all.notExamined.empty() &&
                               all.newerEntries == 0 && all.keptInfoFiles == 0;
    if (rootPath == nullptr && nothingStayed) {
        if (!MarkTrashEmpty(TrashrcPath(env))) {
            // No such file (no file manager keeps one), or it could not be rewritten: the cans are empty either way.
        }
    }
    return all;
}

}  // namespace trash
