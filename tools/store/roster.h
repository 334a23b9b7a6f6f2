#pragma once
// The candidate roster, read for the store helper by tolvane-roster (tools/roster), the program's
// own workbook readers in a process of their own. The helper reads the workbook's bytes with its
// rights and hands them to that reader in a child that has given those rights up, so that a
// workbook no reader expected can at worst take over a process with its caller's rights. The rows
// come back to the helper; only the one a sign-in matches ever reaches the caller.

#include "state.h"

#include <string>
#include <vector>

namespace store {

constexpr int kRosterAccessCode = 1;
constexpr int kRosterIdCode = 2;

struct RosterRead {
    bool present = false; // a roster file is there
    bool complete = false; // it was read to its end
    std::vector<std::vector<std::string>> rows; // six cells each, UTF-8
};

void readRoster(const Place& place, RosterRead* roster);

// The reader's output: the rows it holds, and whether it ended with the complete frame.
void parseRosterStream(std::string_view stream, RosterRead* roster);

} // namespace store
