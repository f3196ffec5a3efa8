// Wildcard matching (see wildcard.h).
#include "listing/wildcard.h"

#include <vector>

namespace vorn {

namespace {

// Matching state: memo[p * (n + 1) + i] is 0 unknown, 1 no, 2 yes for pattern position p
// against name position i. Remembering the answers keeps patterns with many '*' linear
// in the product of the lengths instead of exponential.
struct Matcher {
    std::string_view pat, name;
    std::vector<char> memo;

    bool match(size_t p, size_t i) {
        char &m = memo[p * (name.size() + 1) + i];
        if (m != 0) return m == 2;
        bool ok = step(p, i);
        m = ok ? 2 : 1;
        return ok;
    }

    bool step(size_t p, size_t i) {
        if (p == pat.size()) return i == name.size();
        if (pat[p] == '*') {
            if (p + 1 == pat.size()) return true;
            for (size_t k = i + 1; k <= name.size(); k++)
                if (match(p + 1, k)) return true;
            return false;
        }
        if (i == name.size()) return false;
        if (pat[p] != '?' && pat[p] != name[i]) return false;
        return match(p + 1, i + 1);
    }
};

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view name) {
    if (pattern == "*") return true;
    Matcher m{pattern, name, std::vector<char>((pattern.size() + 1) * (name.size() + 1), 0)};
    return m.match(0, 0);
}

}  // namespace vorn
