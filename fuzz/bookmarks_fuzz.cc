// Bookmark files written by hand or broken on disk: whatever the reader keeps must be written
// back as a file that reads the same again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "config/settings.h"
#include "store/bookmarks.h"

using namespace vorn;

// Reads the input as a bookmark file, checks the sites that were kept, then formats the writable
// ones, parses that text again and compares the two sets in order. A broken rule traps, which the
// fuzzer sees as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    // Set anew from the first byte on each run, so no setting carries over between inputs; that
    // byte also stays part of the parsed text.
    g_set.enable_passwords_in_bookmarks = size > 0 && (data[0] & 1);
    Bookmarks b;
    parse_bookmarks(text, &b);
    for (const BookmarkFolder &f : b.folders) {
        for (const Site &s : f.marks) {
            // A length equal to the array size means no terminating zero, which the strcmp calls
            // below rely on.
            if (strnlen(s.hostname, sizeof s.hostname) == sizeof s.hostname) __builtin_trap();
            if (strnlen(s.pathname, sizeof s.pathname) == sizeof s.pathname) __builtin_trap();
            if (strnlen(s.userid, sizeof s.userid) == sizeof s.userid) __builtin_trap();
            if (strnlen(s.password, sizeof s.password) == sizeof s.password) __builtin_trap();
            if (s.addr.valid()) __builtin_trap();
        }
    }
    // Only what the format can carry is written; that part must read back unchanged.
    Bookmarks writable;
    for (const BookmarkFolder &f : b.folders) {
        if (f.name.find_first_of("\r\n") != std::string::npos) continue;
        BookmarkFolder copy{f.name, {}};
        for (const Site &s : f.marks)
            if (bookmark_unwritable(s).empty()) copy.marks.push_back(s);
        // Pushed even when no mark was writable, so an empty folder must survive the round trip
        // too.
        writable.folders.push_back(copy);
    }
    Bookmarks back;
    parse_bookmarks(format_bookmarks(writable), &back);
    // Equal folder counts make f a valid index into both lists.
    if (!back.bad_lines.empty() || back.folders.size() != writable.folders.size()) __builtin_trap();
    for (size_t f = 0; f < back.folders.size(); f++) {
        const std::vector<Site> &w = writable.folders[f].marks, &r = back.folders[f].marks;
        if (r.size() != w.size()) __builtin_trap();
        for (size_t i = 0; i < r.size(); i++) {
            if (strcmp(r[i].hostname, w[i].hostname) || strcmp(r[i].pathname, w[i].pathname) ||
                strcmp(r[i].userid, w[i].userid) || r[i].flags != w[i].flags)
                __builtin_trap();
            // Port 0 may come back as 21, but 21 coming back as 0 traps.
            if (r[i].port != w[i].port && !(w[i].port == 0 && r[i].port == 21)) __builtin_trap();
        }
    }
    std::string clear;
    (void)descramble_password(text.substr(0, 96), &clear);
    return 0;
}
