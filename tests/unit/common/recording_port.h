// A user port that records what the engine tells and asks, and answers from a script: for
// tests that check what a person would have been told, without a screen.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "base/user_port.h"

namespace vorn::test {

struct Recorded {
    std::vector<std::pair<Notice, std::string>> told;
    std::vector<std::string> asked;  // the texts of the questions, in order
    std::deque<int> answers;         // the next answers; Esc (0) when none is left
};

inline Recorded &recorded() {
    static Recorded r;
    return r;
}

// The quiet port with tell and ask recording into recorded(), which it clears.
inline UserPort recording_port() {
    recorded() = Recorded{};
    UserPort p = quiet_user_port();
    p.tell = [](Notice kind, const std::string &text) { recorded().told.emplace_back(kind, text); };
    p.ask = [](int, const std::string &text, const char *) {
        recorded().asked.push_back(text);
        if (recorded().answers.empty()) return 0;
        int a = recorded().answers.front();
        recorded().answers.pop_front();
        return a;
    };
    return p;
}

}  // namespace vorn::test
