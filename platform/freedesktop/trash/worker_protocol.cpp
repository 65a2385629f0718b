#include "platform/freedesktop/trash/worker_protocol.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <iterator>

namespace trash::worker {
namespace {

struct VerbName {
    Verb verb;
    std::string_view name;
};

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
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    return word;
}

bool NextNumber(std::string_view& text, uint64_t* value) {
    std::string_view word = NextWord(text);
    if (word.empty()) return false;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), *value);
    return error == std::errc() && end == word.data() + word.size();
}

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
            record->path = UnescapePath(line);
            return true;
    }
    return false;
}

std::string EscapePath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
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
