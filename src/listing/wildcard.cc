// Wildcard matching (see wildcard.h).
#include "listing/wildcard.h"

#include <vector>

namespace vorn {

namespace {

// Matching state: memo[p * (n + 1) + i] is 0 unknown, 1 no, 2 yes for pattern position p
// against name position i; rest[] the same for "the rest behind the '*' at p matches from i
// or later". Remembering both keeps the work within pattern length x name length, however
// many '*' the pattern holds.
struct Matcher {
    std::string_view pat, name;
    std::vector<char> memo, rest;

    size_t at(size_t p, size_t i) const { return p * (name.size() + 1) + i; }

    bool match(size_t p, size_t i) {
        char &m = memo[at(p, i)];
        if (m == 0) m = step(p, i) ? 2 : 1;
        return m == 2;
    }

    bool step(size_t p, size_t i) {
        if (p == pat.size()) return i == name.size();
        if (pat[p] == '*') {
            if (p + 1 == pat.size()) return true;
            // An inner '*' takes at least one character.
            return i < name.size() && rest_from(p, i + 1);
        }
        if (i == name.size()) return false;
        if (pat[p] != '?' && pat[p] != name[i]) return false;
        return match(p + 1, i + 1);
    }

    bool rest_from(size_t p, size_t i) {
        // Walks forward without recursing once per character: the first known answer ends it.
        size_t k = i;
        for (; k <= name.size(); k++) {
            if (rest[at(p, k)] != 0) break;
            if (match(p + 1, k)) {
                rest[at(p, k)] = 2;
                break;
            }
        }
        bool ok = k <= name.size() && rest[at(p, k)] == 2;
        for (size_t j = i; j < k && j <= name.size(); j++) rest[at(p, j)] = ok ? 2 : 1;
        return ok;
    }
};

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view name) {
    if (pattern == "*") return true;
    size_t cells = (pattern.size() + 1) * (name.size() + 1);
    Matcher m{pattern, name, std::vector<char>(cells, 0), std::vector<char>(cells, 0)};
    return m.match(0, 0);
}

}  // namespace vorn
