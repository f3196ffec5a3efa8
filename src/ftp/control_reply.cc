// Reading replies and checking command lines: the pure parts of the control connection.

#include <cstring>
#include <string>

#include "ftp/control.h"

namespace vorn {

void reply_reset(ReplyReader *r) {
    *r = ReplyReader{};
}

int reply_class(std::string_view line) {
    if (line.empty() || line[0] < '0' || line[0] > '9') return 0;
    return line[0] - '0';
}

// Decides what a completed line does to the reply: "230-Welcome" opens a multi-line reply that
// "230 done" (or a bare "230") closes; free text lines in between, "230-" ones too, go on.
static int take_line(ReplyReader *r) {
    const std::string &line = r->lines.back();
    if (!r->have_code) {
        r->have_code = true;
        for (size_t i = 0; i < 3; i++) r->code[i] = i < line.size() ? line[i] : '\0';
        r->multi = line.size() >= 4 && line[3] == '-';
    } else if (line.size() >= 3 && memcmp(line.data(), r->code, 3) == 0 &&
               (line.size() == 3 || line[3] != '-')) {
        r->multi = false;
    }
    if (r->multi) return RF_LINE;
    r->done = true;
    return RF_REPLY;
}

int reply_feed(ReplyReader *r, char c) {
    if (r->done) return RF_MORE;
    if (c == '\r' || c == '\n') {
        if (r->line.empty()) return RF_MORE;  // empty lines are skipped
        r->bytes += r->line.size();
        if (r->bytes > kReplyBytesMax) {
            r->done = true;
            return RF_TOO_LONG;
        }
        r->lines.push_back(std::move(r->line));
        r->line.clear();
        return take_line(r);
    }
    if (r->line.size() < kReplyLineMax) r->line += c;
    return RF_MORE;
}

bool command_line_ok(std::string_view line) {
    return line.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

static bool word_is(std::string_view word, const char *what) {
    if (word.size() != strlen(what)) return false;
    for (size_t i = 0; i < word.size(); i++) {
        char c = word[i] >= 'a' && word[i] <= 'z' ? static_cast<char>(word[i] - 32) : word[i];
        if (c != what[i]) return false;
    }
    return true;
}

std::string mask_command(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && line[i] == ' ') i++;
    size_t j = i;
    while (j < line.size() && line[j] != ' ') j++;
    std::string_view word = line.substr(i, j - i);
    if ((word_is(word, "PASS") || word_is(word, "ACCT")) && j < line.size())
        return std::string(line.substr(0, j)) + " *";
    return std::string(line);
}

}  // namespace vorn
