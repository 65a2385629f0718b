// The protocol between the program and its workers: every place survives the trip through a command line, every
// record the trip through one line and a worker's report the trip through its end records, with any name a file can
// have; arguments that name no place, and a line that is no record of this version, are refused.

#include "platform/freedesktop/trash/worker_protocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trash_test {
namespace {

using trash::worker::FormatPlace;
using trash::worker::FormatRecord;
using trash::worker::ParsePlace;
using trash::worker::ParseRecord;
using trash::worker::Place;
using trash::worker::Record;
using trash::worker::Verb;

// Paths chosen to break a format built on words, lines and percent escapes. The one with a literal
// %0A must not come back as a newline; the invalid UTF-8 must come back byte for byte. The slash
// and 4094 letters make 4095 bytes, the longest path Linux takes, with its final NUL, in 4096. The
// last starts with a dash, the word that stands for no particular device in a place's arguments.
std::vector<std::string> HostilePaths() {
    return {
        "/plain/path",
        "/with\nnewline",
        "/literal%0A and %25 and %",
        "/tab\there",
        "/spaces  and trailing ",
        std::string("/invalid-utf8-\xff\xfe\xc3"),
        "/" + std::string(255, 'n'),
        "/\r\n\n%%0A%",
        "/" + std::string(4094, 'l'),
        "- not a device",
    };
}

trash::MountEntry Mount(uint64_t id, unsigned major, unsigned minor, const std::string& mountPoint) {
    trash::MountEntry mount;
    mount.mountId = id;
    mount.major = major;
    mount.minor = minor;
    mount.mountPoint = mountPoint;
    return mount;
}

// Each hostile path is put into a Locate, a Home and a Volume place, and two more places follow:
// 10 x 3 + 2 = 32. In a volume it belongs to the first of two mounts, so a path that spilled out
// of its word would also upset the mount after it.
std::vector<Place> Places() {
    std::vector<Place> places;
    for (const std::string& path : HostilePaths()) {
        Place locate;
        locate.kind = Place::Kind::Locate;
        locate.rootPath = path;
        places.push_back(locate);
        Place home;
        home.kind = Place::Kind::Home;
        home.uid = 1000;
        home.started = 1767225600;
        home.home = path;
        home.xdgDataHome = path + "/data";
        places.push_back(home);
        Place volume;
        volume.kind = Place::Kind::Volume;
        volume.uid = 4294967294u;
        volume.device = 2049;
        volume.started = 1;
        volume.mounts = {Mount(18446744073709551615ull, 4095, 1048575, path), Mount(0, 0, 0, "/")};
        places.push_back(volume);
    }
    Place unset;  // no $XDG_DATA_HOME, on any device
    unset.home = "/home/user";
    places.push_back(unset);
    Place one;
    one.kind = Place::Kind::Volume;
    // Device 0 is a real value here and has to come back as 0, not as the dash for no particular
    // device.
    one.device = 0;
    one.mounts = {Mount(29, 0, 46, "/mnt/btrfs subvolume")};
    places.push_back(one);
    return places;
}

// Compares field by field what ParsePlace rebuilt. For a Locate place only kind and rootPath
// count. The number of mounts is asserted first, since the loop indexes got.mounts by the length
// of sent.mounts.
void ExpectSame(const Place& sent, const Place& got) {
    EXPECT_EQ(got.kind, sent.kind);
    EXPECT_EQ(got.rootPath, sent.rootPath);
    if (sent.kind == Place::Kind::Locate) return;  // the rest is not written
    EXPECT_EQ(got.uid, sent.uid);
    EXPECT_EQ(got.device, sent.device);
    EXPECT_EQ(got.started, sent.started);
    EXPECT_EQ(got.home, sent.home);
    EXPECT_EQ(got.xdgDataHome, sent.xdgDataHome);
    ASSERT_EQ(got.mounts.size(), sent.mounts.size());
    for (size_t i = 0; i < sent.mounts.size(); ++i) {
        EXPECT_EQ(got.mounts[i].mountId, sent.mounts[i].mountId);
        EXPECT_EQ(got.mounts[i].major, sent.mounts[i].major);
        EXPECT_EQ(got.mounts[i].minor, sent.mounts[i].minor);
        EXPECT_EQ(got.mounts[i].mountPoint, sent.mounts[i].mountPoint);
    }
}

TEST(WorkerProtocol, EveryPlaceSurvivesACommandLine) {
    for (const Place& sent : Places()) {
        const std::vector<std::string> arguments = FormatPlace(sent);
        ASSERT_FALSE(arguments.empty());
        SCOPED_TRACE(arguments[0] + " " + (arguments.size() > 1 ? arguments[1].substr(0, 80) : ""));
        // As the worker gets them: C strings, which end at the first NUL.
        std::vector<std::string_view> got;
        // The views point into arguments, which must live until ParsePlace is done. Building each
        // from c_str() cuts it at a NUL, as a real command line would; the check before it makes
        // such a cut fail the test.
        for (const std::string& argument : arguments) {
            EXPECT_EQ(argument.find('\0'), std::string::npos);
            got.emplace_back(argument.c_str());
        }
        Place parsed;
        ASSERT_TRUE(ParsePlace(got, &parsed));
        ExpectSame(sent, parsed);
    }
}

TEST(WorkerProtocol, ArgumentsThatNameNoPlaceAreRefused) {
    // home takes exactly six words: kind, uid, device, start, home and data home, the last present
    // even when empty. volume takes the first four and then four per mount: id, major, minor and
    // path; so none, three or five words after the start are refused. Numbers are plain digits:
    // +1000, -1000, an empty word and 4294967296, which is 2^32 and one past a 32-bit uid, are not
    // accepted. VOLUME shows that the kind is case-sensitive.
    const std::vector<std::vector<std::string_view>> refused = {
        {},
        {"locate"},
        {"locate", "/a", "/b"},
        {"home", "1000", "-", "0", "/home/user"},
        {"home", "1000", "-", "0", "/home/user", "", "extra"},
        {"home", "x", "-", "0", "/home/user", ""},
        {"home", "1000", "any", "0", "/home/user", ""},
        {"home", "1000", "-", "soon", "/home/user", ""},
        {"home", "+1000", "-", "0", "/home/user", ""},
        {"home", "-1000", "-", "0", "/home/user", ""},
        {"home", "4294967296", "-", "0", "/home/user", ""},
        {"volume", "1000", "-", "0"},
        {"volume", "1000", "-", "0", "29", "0", "46"},
        {"volume", "1000", "-", "0", "29", "0", "46", "/mnt", "30"},
        {"volume", "1000", "-", "0", "29", "x", "46", "/mnt"},
        {"volume", "1000", "-", "0", "", "0", "46", "/mnt"},
        {"VOLUME", "1000", "-", "0", "29", "0", "46", "/mnt"},
        {"empty"},
    };
    for (const std::vector<std::string_view>& arguments : refused) {
        SCOPED_TRACE(arguments.empty() ? "(none)"
                                       : std::string(arguments[0]) + " of " + std::to_string(arguments.size()));
        Place place;
        EXPECT_FALSE(ParsePlace(arguments, &place));
    }
}

// Fields the verb does not write are compared too, so ParseRecord has to leave them at the values
// the sender had, here the defaults or zero.
void ExpectSame(const Record& sent, const Record& got) {
    EXPECT_EQ(got.verb, sent.verb);
    EXPECT_EQ(got.version, sent.version);
    EXPECT_EQ(got.done, sent.done);
    EXPECT_EQ(got.total, sent.total);
    EXPECT_EQ(got.device, sent.device);
    EXPECT_EQ(got.removed, sent.removed);
    EXPECT_EQ(got.failed, sent.failed);
    EXPECT_EQ(got.newer, sent.newer);
    EXPECT_EQ(got.lone, sent.lone);
    EXPECT_EQ(got.moved, sent.moved);
    EXPECT_EQ(got.stopped, sent.stopped);
    EXPECT_EQ(got.path, sent.path);
}

TEST(WorkerProtocol, EveryRecordSurvivesOneLine) {
    std::vector<Record> records;
    Record hello{Verb::Hello};
    hello.version = trash::worker::kVersion;
    records.push_back(hello);
    records.push_back(Record{Verb::Open});
    records.push_back(Record{Verb::Alive});
    Record progress{Verb::Progress};
    // The largest 64-bit count, 2^64 - 1, would overflow a signed parse. removed is one less, so
    // mixing it up with its neighbours shows.
    progress.done = 18446744073709551615ull;
    progress.total = 18446744073709551615ull;
    progress.removed = 18446744073709551614ull;
    records.push_back(progress);
    Record kept{Verb::Kept};
    kept.newer = 3;
    kept.lone = 7;
    kept.moved = 1;
    kept.stopped = 18446744073709551615ull;
    records.push_back(kept);
    records.push_back(Record{Verb::Report});  // nothing failed: no path
    for (const std::string& path : HostilePaths()) {
        for (Verb verb : {Verb::Can, Verb::Unexamined, Verb::Root, Verb::Report}) {
            Record record{verb};
            record.path = path;
            record.device = 2049;
            // In this loop only Root is sent with a device and only Report with counts; Can and
            // Unexamined carry just the path, so their numbers stay zero.
            if (verb != Verb::Root) record.device = 0;
            record.removed = verb == Verb::Report ? 12 : 0;
            record.failed = verb == Verb::Report ? 1 : 0;
            records.push_back(record);
        }
    }
    for (const Record& sent : records) {
        const std::string line = FormatRecord(sent);
        SCOPED_TRACE(line);
        // A newline ends a record, so one inside a path must have been escaped by FormatRecord.
        EXPECT_EQ(line.find('\n'), std::string::npos);
        Record got;
        ASSERT_TRUE(ParseRecord(line, &got));
        ExpectSame(sent, got);
    }
}

TEST(WorkerProtocol, AWorkersReportSurvivesItsEndRecords) {
    std::vector<trash::Report> reports = {trash::Report{}};
    for (const std::string& path : HostilePaths()) {
        trash::Report report;
        report.removedEntries = 18446744073709551615ull;
        report.failedEntries = 2;
        report.firstFailedPath = path + "/item";
        report.notExamined = {path, path + "/expunged"};
        report.newerEntries = 1;
        report.keptInfoFiles = 2;
        report.movedAwayEntries = 3;
        report.stoppedEntries = 4;
        reports.push_back(report);
    }
    // stoppedEntries alone is set, which a sender that looked only at the other kept counts would
    // leave out.
    trash::Report onlyStopped;
    onlyStopped.stoppedEntries = 1;
    reports.push_back(onlyStopped);
    for (const trash::Report& sent : reports) {
        SCOPED_TRACE(sent.firstFailedPath.substr(0, 80));
        // One report gathers the records in turn: TakeEnd puts each into got, so it is declared
        // outside the inner loop.
        trash::Report got;
        for (const Record& record : trash::worker::EndRecords(sent)) {
            Record heard;
            ASSERT_TRUE(ParseRecord(FormatRecord(record), &heard));
            ASSERT_TRUE(trash::worker::TakeEnd(heard, &got));
        }
        EXPECT_EQ(got.removedEntries, sent.removedEntries);
        EXPECT_EQ(got.failedEntries, sent.failedEntries);
        EXPECT_EQ(got.firstFailedPath, sent.firstFailedPath);
        EXPECT_EQ(got.notExamined, sent.notExamined);
        EXPECT_EQ(got.newerEntries, sent.newerEntries);
        EXPECT_EQ(got.keptInfoFiles, sent.keptInfoFiles);
        EXPECT_EQ(got.movedAwayEntries, sent.movedAwayEntries);
        EXPECT_EQ(got.stoppedEntries, sent.stoppedEntries);
    }
    // Only the end's records are taken.
    trash::Report report;
    for (Verb verb : {Verb::Hello, Verb::Open, Verb::Can, Verb::Progress, Verb::Alive, Verb::Root}) {
        EXPECT_FALSE(trash::worker::TakeEnd(Record{verb}, &report));
    }
}

TEST(WorkerProtocol, ALineThatIsNoRecordOfThisVersionIsRefused) {
    // progress takes three numbers, so one, two and four are refused; kept takes four, so one to
    // three are too few; root needs a numeric device and then a path; can and unexamined need a
    // path; open takes nothing. A hello without a version, a negative count, an unknown verb such
    // as refused and the capitals of REPORT fail as well.
    for (const char* line : {"",
                             "report",
                             "report 1",
                             "report x 0",
                             "report -1 0",
                             "progress 1",
                             "progress 1 2",
                             "progress 1 2 3 4",
                             "hello",
                             "hello v3",
                             "root 12",
                             "root x /p",
                             "can",
                             "unexamined",
                             "open now",
                             "kept 1",
                             "kept 1 2",
                             "kept 1 2 3",
                             "refused /p",
                             "REPORT 0 0"}) {
        SCOPED_TRACE(line);
        Record record;
        EXPECT_FALSE(ParseRecord(line, &record));
    }
}

}  // namespace
}  // namespace trash_test
