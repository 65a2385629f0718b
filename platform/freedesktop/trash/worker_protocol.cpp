/*
 * Turns the command line and the output lines of a volume worker into structs and back. Each
 * format has a writing and a reading function that must stay in step: FormatPlace with ParsePlace,
 * FormatRecord with ParseRecord, EscapePath with UnescapePath. At the end of a run, EndRecords
 * splits a Report into records, and TakeEnd puts them back together one at a time on the other
 * side. Reading is strict: a wrong field count or a malformed number gives false, with the target
 * possibly half filled. Nothing here does I/O or keeps state between calls.
 */
#include "platform/freedesktop/trash/worker_protocol.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <iterator>
#include <utility>

namespace trash::worker {
namespace {

struct VerbName {
    Verb verb;
    std::string_view name;
};

// Used in both directions, so a verb without a row would be written with an empty name and never
// be recognised when read. A name must hold no space, as ParseRecord compares it with the text
// before the first one.
constexpr VerbName kVerbs[] = {
    {Verb::Hello, "hello"},           {Verb::Open, "open"},   {Verb::Can, "can"},
    {Verb::Progress, "progress"},     {Verb::Alive, "alive"}, {Verb::Root, "root"},
    {Verb::Unexamined, "unexamined"}, {Verb::Kept, "kept"},   {Verb::Report, "report"},
};

std::string_view NameOf(Verb verb) {
    for (const VerbName& known : kVerbs) {
        if (known.verb == verb) return known.name;
    }
    return "";
}

// Takes the next space-separated word off the front of text.
std::string_view NextWord(std::string_view& text) {
    size_t space = text.find(' ');
    std::string_view word = text.substr(0, space);
    // After the last word text becomes empty, which is how ParseRecord sees that nothing is left
    // over.
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    return word;
}

// The word is taken off text even when it is no number. Two spaces in a row give an empty word,
// which is refused.
bool NextNumber(std::string_view& text, uint64_t* value) {
    std::string_view word = NextWord(text);
    if (word.empty()) return false;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), *value);
    // Both tests are needed: from_chars stops without an error at the first character that is no
    // digit, so "12x" is caught only by the end pointer, while a number too large for 64 bits is
    // caught by the error.
    return error == std::errc() && end == word.data() + word.size();
}

// A whole argument as a decimal number of type T; false for anything else (a sign only where T has one).
template <typename T>
bool ParseWhole(std::string_view text, T* value) {
    if (text.empty()) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return error == std::errc() && end == text.data() + text.size();
}

// Can't be mistaken for a device, as a number always has a digit.
constexpr std::string_view kAnyDevice = "-";

// Puts a space before each number, so the result goes straight after the verb: 3, 10 and 2 after
// "progress" give "progress 3 10 2".
std::string Numbers(std::initializer_list<uint64_t> values) {
    std::string text;
    for (uint64_t value : values) text += " " + std::to_string(value);
    return text;
}

}  // namespace

std::string FormatRecord(const Record& record) {
    std::string line(NameOf(record.verb));
    switch (record.verb) {
        case Verb::Hello:
            return line + Numbers({record.version});
        case Verb::Open:
        case Verb::Alive:
            return line;
        case Verb::Can:
        case Verb::Unexamined:
            return line + " " + EscapePath(record.path);
        case Verb::Progress:
            return line + Numbers({record.done, record.total, record.removed});
        case Verb::Root:
            return line + Numbers({record.device}) + " " + EscapePath(record.path);
        case Verb::Kept:
            return line + Numbers({record.newer, record.lone, record.moved, record.stopped});
        case Verb::Report:
            line += Numbers({record.removed, record.failed});
            // The path goes last because it may contain spaces: the reader takes the numbers off
            // first and the whole rest as the path.
            return record.path.empty() ? line : line + " " + EscapePath(record.path);
    }
    return line;
}

bool ParseRecord(std::string_view line, Record* record) {
    std::string_view name = NextWord(line);
    const VerbName* known =
        std::find_if(std::begin(kVerbs), std::end(kVerbs), [name](const VerbName& verb) { return verb.name == name; });
    if (known == std::end(kVerbs)) return false;
    record->verb = known->verb;
    switch (record->verb) {
        case Verb::Hello:
            return NextNumber(line, &record->version) && line.empty();
        case Verb::Open:
        case Verb::Alive:
            return line.empty();
        case Verb::Can:
        case Verb::Unexamined:
            record->path = UnescapePath(line);
            // NextWord has already cut the verb off line, so this refuses a record that came
            // without a path.
            return !line.empty();
        case Verb::Progress:
            return NextNumber(line, &record->done) && NextNumber(line, &record->total) &&
                   NextNumber(line, &record->removed) && line.empty();
        case Verb::Root:
            if (!NextNumber(line, &record->device) || line.empty()) return false;
            record->path = UnescapePath(line);
            return true;
        case Verb::Kept:
            return NextNumber(line, &record->newer) && NextNumber(line, &record->lone) &&
                   NextNumber(line, &record->moved) && NextNumber(line, &record->stopped) && line.empty();
        case Verb::Report:
            if (!NextNumber(line, &record->removed) || !NextNumber(line, &record->failed)) return false;
            // An empty rest is accepted here, unlike for Can and Root: it means that no item
            // stayed.
            record->path = UnescapePath(line);
            return true;
    }
    return false;
}

std::vector<std::string> FormatPlace(const Place& place) {
    if (place.kind == Place::Kind::Locate) return {"locate", place.rootPath};
    std::vector<std::string> arguments = {
        place.kind == Place::Kind::Home ? "home" : "volume", std::to_string(place.uid),
        place.device ? std::to_string(*place.device) : std::string(kAnyDevice), std::to_string(place.started)};
    if (place.kind == Place::Kind::Home) {
        arguments.push_back(place.home);
        // Written even when empty, as ParsePlace wants exactly six arguments for a home.
        arguments.push_back(place.xdgDataHome);
        return arguments;
    }
    // Four arguments for each mount. A volume needs at least one mount, since ParsePlace refuses
    // the four leading arguments alone.
    for (const MountEntry& mount : place.mounts) {
        arguments.push_back(std::to_string(mount.mountId));
        arguments.push_back(std::to_string(mount.major));
        arguments.push_back(std::to_string(mount.minor));
        arguments.push_back(mount.mountPoint);
    }
    return arguments;
}

bool ParsePlace(const std::vector<std::string_view>& arguments, Place* place) {
    if (arguments.empty()) return false;
    const std::string_view kind = arguments[0];
    if (kind == "locate") {
        place->kind = Place::Kind::Locate;
        if (arguments.size() != 2) return false;
        place->rootPath = arguments[1];
        return true;
    }
    if (kind == "home") {
        place->kind = Place::Kind::Home;
        if (arguments.size() != 6) return false;
    } else if (kind == "volume") {
        place->kind = Place::Kind::Volume;
        // Four leading arguments and then groups of four: 8 is one mount, 12 is two, 10 is
        // refused. The size test comes first so that the unsigned subtraction cannot wrap.
        if (arguments.size() < 8 || (arguments.size() - 4) % 4 != 0) return false;
    } else {
        return false;
    }
    if (!ParseWhole(arguments[1], &place->uid) || !ParseWhole(arguments[3], &place->started)) return false;
    // Clears what an earlier use of *place may have left, so that "-" really means no device.
    place->device.reset();
    if (arguments[2] != kAnyDevice) {
        dev_t device = 0;
        if (!ParseWhole(arguments[2], &device)) return false;
        place->device = device;
    }
    if (place->kind == Place::Kind::Home) {
        place->home = arguments[4];
        place->xdgDataHome = arguments[5];
        return true;
    }
    place->mounts.clear();
    for (size_t i = 4; i < arguments.size(); i += 4) {
        MountEntry mount;
        if (!ParseWhole(arguments[i], &mount.mountId) || !ParseWhole(arguments[i + 1], &mount.major) ||
            !ParseWhole(arguments[i + 2], &mount.minor)) {
            return false;
        }
        mount.mountPoint = arguments[i + 3];
        place->mounts.push_back(std::move(mount));
    }
    return true;
}

std::vector<Record> EndRecords(const Report& report) {
    std::vector<Record> records;
    for (const std::string& place : report.notExamined) {
        Record unexamined{Verb::Unexamined};
        unexamined.path = place;
        records.push_back(std::move(unexamined));
    }
    // With all four counts zero no record is sent, and TakeEnd then leaves those fields of its
    // report as they were.
    if (report.newerEntries != 0 || report.keptInfoFiles != 0 || report.movedAwayEntries != 0 ||
        report.stoppedEntries != 0) {
        Record kept{Verb::Kept};
        kept.newer = report.newerEntries;
        kept.lone = report.keptInfoFiles;
        kept.moved = report.movedAwayEntries;
        kept.stopped = report.stoppedEntries;
        records.push_back(kept);
    }
    // Must stay last, as it marks the end of the run.
    Record end{Verb::Report};
    end.removed = report.removedEntries;
    end.failed = report.failedEntries;
    end.path = report.firstFailedPath;
    records.push_back(std::move(end));
    return records;
}

bool TakeEnd(const Record& record, Report* report) {
    switch (record.verb) {
        case Verb::Unexamined:
            // Adds to the list, one record for each place, while the two cases below overwrite
            // their fields.
            report->notExamined.push_back(record.path);
            return true;
        case Verb::Kept:
            report->newerEntries = record.newer;
            report->keptInfoFiles = record.lone;
            report->movedAwayEntries = record.moved;
            report->stoppedEntries = record.stopped;
            return true;
        case Verb::Report:
            report->removedEntries = record.removed;
            report->failedEntries = record.failed;
            report->firstFailedPath = record.path;
            return true;
        default:
            return false;
    }
}

std::string EscapePath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        // The percent sign is escaped too, so that a name that really contains "%0A" comes back as
        // it was: it travels as "%250A" and is not read as a newline.
        if (c == '%') {
            out += "%25";
        } else if (c == '\n') {
            out += "%0A";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string UnescapePath(std::string_view escaped) {
    std::string out;
    out.reserve(escaped.size());
    for (size_t i = 0; i < escaped.size(); ++i) {
        // One pass from left to right, never looking again at what it has put out: "%250A" gives
        // "%", then "0A" as plain text. Near the end substr just returns fewer characters, so a
        // lone "%" matches neither sequence and is kept.
        if (escaped[i] == '%' && escaped.substr(i, 3) == "%25") {
            out.push_back('%');
            i += 2;
        } else if (escaped[i] == '%' && escaped.substr(i, 3) == "%0A") {
            out.push_back('\n');
            i += 2;
        } else {
            out.push_back(escaped[i]);
        }
    }
    return out;
}

}  // namespace trash::worker
