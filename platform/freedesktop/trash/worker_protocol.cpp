#include "platform/freedesktop/trash/worker_protocol.h"

namespace trash::worker {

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
