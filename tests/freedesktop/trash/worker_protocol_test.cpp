// The records between the program and its workers: every verb survives the trip through one line, with any
// name a file can have, and a line that is no record of this version is refused.

#include "platform/freedesktop/trash/worker_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trash_test {
namespace {

using trash::worker::FormatRecord;
using trash::worker::ParseRecord;
using trash::worker::Record;
using trash::worker::Verb;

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
    };
}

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
            if (verb != Verb::Root) record.device = 0;
            record.removed = verb == Verb::Report ? 12 : 0;
            record.failed = verb == Verb::Report ? 1 : 0;
            records.push_back(record);
        }
    }
    for (const Record& sent : records) {
        const std::string line = FormatRecord(sent);
        SCOPED_TRACE(line);
        EXPECT_EQ(line.find('\n'), std::string::npos);
        Record got;
        ASSERT_TRUE(ParseRecord(line, &got));
        ExpectSame(sent, got);
    }
}

TEST(WorkerProtocol, ALineThatIsNoRecordOfThisVersionIsRefused) {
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
