#pragma once
// Shared by the per-volume tests and their main(): why mounting is impossible here, "" when it works.

#include <string>

namespace trash_test {
extern std::string gNoPrivateMounts;
}
