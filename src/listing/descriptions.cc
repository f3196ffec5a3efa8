// Index files and the descriptions read from them (see descriptions.h).
#include "listing/descriptions.h"

#include <algorithm>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vorn {

namespace {

const char *const kIndexNames[] = {"00index.txt",  "00_index.txt", "00index",
                                   "00-index",     "index.txt",    "files.bbs",
                                   "descript.ion", "index",        "!index"};

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view skip_blanks(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && is_blank(s[i])) i++;
    return s.substr(i);
}

bool starts(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// Strips what an index line carries besides the text: a "-" or "=" separator, the size, "DIR",
// a date and a time. The rest of a line such as
//   xyz.zip     123456  Jan 12  1999  Archive of the xyz tools
// behind the name gives "Archive of the xyz tools" for an entry of 123456 bytes.
std::string_view strip_line(std::string_view c, uint64_t size) {
    static const char *const kMonths[] = {"Jan ", "Feb ", "Mar ", "Apr ", "May ", "Jun ",
                                          "Jul ", "Aug ", "Sep ", "Oct ", "Nov ", "Dec "};
    c = skip_blanks(c);
    if (c.size() >= 2 && (c[0] == '-' || c[0] == '=') && c[1] == ' ') c = skip_blanks(c.substr(2));
    std::string size_text = std::to_string(size) + " ";
    size_t at = c.find(size_text);
    if (at != std::string_view::npos) c = c.substr(at + size_text.size());
    c = skip_blanks(c);
    if (starts(c, "DIR ")) c = skip_blanks(c.substr(4));
    bool month = false;
    for (const char *m : kMonths)
        if (starts(c, m)) month = true;
    if (month) {
        c = c.substr(4);
        if (c.empty()) return c;
        if (c.size() >= 3 && (is_digit(c[0]) || c[0] == ' ') && is_digit(c[1]) && c[2] == ' ')
            c = skip_blanks(c.substr(3));
        if (c.size() >= 4 && (starts(c, "19") || starts(c, "20")) && is_digit(c[2]) &&
            is_digit(c[3]))
            c = c.substr(4);
        if (c.size() >= 5 && is_digit(c[0]) && is_digit(c[1]) && c[2] == ':' && is_digit(c[3]) &&
            is_digit(c[4]))
            c = c.substr(5);
    } else if (c.size() >= 7 && is_digit(c[0]) && is_digit(c[1]) && is_digit(c[2]) &&
               is_digit(c[3]) && is_digit(c[4]) && is_digit(c[5]) && c[6] == ' ') {
        c = c.substr(7);  // 990112
    } else if (c.size() >= 11 && is_digit(c[0]) && is_digit(c[1]) && is_digit(c[2]) &&
               is_digit(c[3]) && c[4] == '/' && is_digit(c[5]) && is_digit(c[6]) && c[7] == '/' &&
               is_digit(c[8]) && is_digit(c[9]) && c[10] == ' ') {
        c = c.substr(11);  // 1999/01/12
    }
    c = skip_blanks(c);
    while (!c.empty() &&
           (c.back() == ' ' || c.back() == '\t' || c.back() == '\r' || c.back() == '\n'))
        c.remove_suffix(1);
    return c;
}

// The description as shown: tabs become blanks, other control characters go, and the text is
// cut to kDescriptionMax bytes without splitting a UTF-8 sequence.
std::string clean_description(std::string_view s) {
    std::string out;
    for (char ch : s) {
        unsigned char u = static_cast<unsigned char>(ch);
        if (ch == '\t')
            out += ' ';
        else if (u >= 0x20 && u != 0x7f)
            out += ch;
    }
    if (out.size() > kDescriptionMax) {
        size_t cut = kDescriptionMax;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) cut--;
        out.resize(cut);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

struct TextStore {
    std::deque<std::string> texts;
    std::unordered_map<const char *, size_t> lengths;
    size_t bytes = 0;
};
TextStore g_texts;

}  // namespace

bool is_index_file(std::string_view name) {
    // Asked of every entry of a directory: no copy of the name is made.
    for (std::string_view want : kIndexNames) {
        if (name.size() != want.size()) continue;
        bool same = true;
        for (size_t i = 0; i < want.size() && same; i++) same = lower(name[i]) == want[i];
        if (same) return true;
    }
    return false;
}

void find_descriptions(std::string_view text, std::span<const DescriptionQuery> queries,
                       std::vector<std::string> *out) {
    out->assign(queries.size(), std::string());
    // A trie of the lower-case names: a name matches only at a line start, so each line is
    // walked once along it, however long the line and however many names there are.
    struct Node {
        std::vector<std::pair<char, int>> next;
        std::vector<size_t> queries;  // the names ending here
    };
    std::vector<Node> trie(1);
    for (size_t i = 0; i < queries.size(); i++) {
        if (queries[i].name.empty()) continue;
        int at = 0;
        for (char ch : queries[i].name) {
            char c = lower(ch);
            int child = -1;
            for (const auto &[k, n] : trie[at].next)
                if (k == c) child = n;
            if (child < 0) {
                child = static_cast<int>(trie.size());
                trie[at].next.emplace_back(c, child);
                trie.emplace_back();
            }
            at = child;
        }
        trie[at].queries.push_back(i);
    }
    if (trie.size() == 1) return;
    std::vector<bool> found(queries.size(), false);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        int at = 0;
        for (size_t p = 0; p < line.size(); p++) {
            int child = -1;
            for (const auto &[k, n] : trie[at].next)
                if (k == lower(line[p])) child = n;
            if (child < 0) break;
            at = child;
            if (trie[at].queries.empty() || p + 1 >= line.size()) continue;
            char c = line[p + 1];
            size_t skip = 0;
            if (is_blank(c) || c == '\\')
                skip = 1;
            else if (c == '/' && p + 2 < line.size() && is_blank(line[p + 2]))
                skip = 2;
            if (skip == 0) continue;
            for (size_t q : trie[at].queries) {
                if (found[q]) continue;
                found[q] = true;
                (*out)[q] =
                    clean_description(strip_line(line.substr(p + 1 + skip), queries[q].size));
            }
        }
        pos = end + 1;
    }
}

std::string find_description(std::string_view text, std::string_view name, uint64_t size) {
    DescriptionQuery q{name, size};
    std::vector<std::string> out;
    find_descriptions(text, std::span<const DescriptionQuery>(&q, 1), &out);
    return out[0];
}

const char *keep_entry_text(std::string text) {
    if (g_texts.bytes + text.size() > kTextStoreMax) return nullptr;
    g_texts.bytes += text.size();
    size_t n = text.size();
    g_texts.texts.push_back(std::move(text));
    const char *p = g_texts.texts.back().c_str();
    g_texts.lengths[p] = n;
    return p;
}

size_t kept_text_length(const char *text) {
    auto it = g_texts.lengths.find(text);
    return it == g_texts.lengths.end() ? 0 : it->second;
}

void clear_entry_texts() {
    g_texts = TextStore{};
}

}  // namespace vorn
