// listprobe: reads a raw directory listing (a file or standard input) and prints
// how vorn reads it, one entry per line:
//   name <TAB> size <TAB> kind (d, l or -) <TAB> YYYY-MM-DD HH:MM [<TAB> link target]
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "listing/parse.h"
#include "listing/system_type.h"

namespace vorn {
namespace {

// Goes to stderr for -h, for an unknown option and for more than one FILE, each time with exit
// status 2.
const char kUsage[] =
    "usage: listprobe [-s SYSTEM] [-n YYYY-MM-DD] [-d AS400-DATE-FORMAT] [FILE]\n"
    "  SYSTEM: a system type 0-14 or its name: unknown, unix, os2, nt_unixlist,\n"
    "          win_unixlist, os2_columns, powerweb, nt, worldgroup, aseries, macos,\n"
    "          os400, vms_multinet, vms, madgoat\n"
    "  -n: today's date for listings that show a time instead of a year\n"
    "  -d: AS/400 date layout 1-5 (1 DD-MMM-YYYY, 2 DD/MM/YY, 3 MM/DD/YY, 4 MMM DD,\n"
    "      5 YY/MM/DD; default 3)\n";

// "unix", "SYS_UNIX", "vms-multinet" or "12".
int system_from_text(const char *text) {
    // A text that strtol reads to its end is a number and is judged by range alone, so "99" gives
    // -1 without being tried as a name. Something like "12x" leaves *end set and goes on to the
    // names.
    char *end = nullptr;
    long n = strtol(text, &end, 10);
    if (*text && !*end) return (n >= 0 && n < SYS_COUNT) ? int(n) : -1;
    std::string want;
    // Folds the spelling before comparing: "VMS-MultiNet" becomes "vms_multinet", and "SYS_UNIX"
    // becomes "sys_unix" and then, without its prefix, "unix".
    for (const char *p = text; *p; p++) want += *p == '-' ? '_' : char(tolower((unsigned char)*p));
    if (want.rfind("sys_", 0) == 0) want.erase(0, 4);
    // Names users reach for first.
    static const struct {
        const char *alias;
        int type;
    } kAliases[] = {
        {"as400", SYS_OS400}, {"multinet", SYS_VMS_MULTINET}, {"windows", SYS_NT}, {"iis", SYS_NT},
        {"mac", SYS_MACOS},   {"aseries", SYS_ASERIES},
    };
    for (const auto &a : kAliases)
        if (want == a.alias) return a.type;
    // The table names go through the same lower-casing and loss of prefix as the user's text;
    // without it "unix" would not equal "SYS_UNIX".
    for (const SystemTypeDef &d : kSystemTypes) {
        std::string name = d.name;
        if (name.rfind("SYS_", 0) == 0) name.erase(0, 4);
        for (char &c : name) c = char(tolower((unsigned char)c));
        if (name == want) return d.type;
    }
    return -1;
}

// "2024-03-05"; the time of day is noon.
bool date_from_text(const char *text, std::tm *t) {
    int y, m, d;
    char tail;
    // The extra %c catches anything behind the day: "2024-03-05x" converts four fields instead of
    // three and is refused.
    if (sscanf(text, "%d-%d-%d%c", &y, &m, &d, &tail) != 3) return false;
    if (m < 1 || m > 12 || d < 1 || d > 31) return false;
    *t = std::tm{};
    // std::tm counts years from 1900 and months from 0, so "2024-03-05" is stored as 124, 2 and 5.
    t->tm_year = y - 1900;
    t->tm_mon = m - 1;
    t->tm_mday = d;
    t->tm_hour = 12;
    return true;
}

// Names keep their bytes; only control characters, which would break the line
// and column layout, are written as \xNN.
void put_field(const char *s) {
    // The bytes must be read as unsigned: where char is signed, those from 0x80 up would be
    // negative, fall below 0x20 and turn every accented letter into an escape.
    for (const unsigned char *p = (const unsigned char *)s; *p; p++) {
        if (*p < 0x20 || *p == 0x7f)
            printf("\\x%02X", *p);
        else
            putchar(*p);
    }
}

// Reads the options, then the whole input, and only then parses and prints. Returns the exit
// status: 0, or 2 for a bad option, an unreadable input or output that could not be written.
int run(int argc, char **argv) {
    int systype = SYS_UNIX;
    int style = 3;
    int opt;
    while ((opt = getopt(argc, argv, "s:n:d:h")) != -1) {
        switch (opt) {
            case 's':
                systype = system_from_text(optarg);
                if (systype < 0) {
                    fprintf(stderr, "listprobe: unknown system type \"%s\"\n", optarg);
                    return 2;
                }
                break;
            case 'n':
                if (!date_from_text(optarg, &g_parse.now)) {
                    fprintf(stderr, "listprobe: \"%s\" is not a date YYYY-MM-DD\n", optarg);
                    return 2;
                }
                g_parse.fixed_now = true;
                break;
            case 'd':
                style = atoi(optarg);
                if (style < 1 || style > 5) {
                    fprintf(stderr, "listprobe: AS/400 date format must be 1-5\n");
                    return 2;
                }
                break;
            default:
                fputs(kUsage, stderr);
                return 2;
        }
    }
    if (argc - optind > 1) {
        fputs(kUsage, stderr);
        return 2;
    }
    FILE *in = stdin;
    const char *file = argc > optind ? argv[optind] : nullptr;
    // No FILE and "-" both leave in at standard input, which is why the close below checks for it.
    if (file && strcmp(file, "-") != 0) {
        in = fopen(file, "rb");
        if (!in) {
            fprintf(stderr, "listprobe: cannot read %s: %s\n", file, strerror(errno));
            return 2;
        }
    }
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, in)) > 0) text.append(buf, n);
    // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart,
    // and it must be asked before fclose ends the stream.
    bool failed = ferror(in);
    if (in != stdin) fclose(in);
    if (failed) {
        fprintf(stderr, "listprobe: cannot read %s\n", file ? file : "standard input");
        return 2;
    }

    reset_parse_state(style);
    // The call gets the address of systype and may change it, so g_parse.systype is set
    // afterwards, from the final value.
    int format = choose_listing_format(&systype, text);
    g_parse.systype = systype;
    Directory dir;
    parse_listing_into(&dir, text, "/listprobe", format);
    for (int i = 0; i < dir.count; i++) {
        const FileEntry &fe = dir.entries[i];
        // The parent entry we add ourselves is not part of the listing.
        const char *raw = entry_text_of(dir, i, TEXT_RAW);
        if (i == 0 && fe.index == 0 && raw && strcmp(raw, parent_entry_line()) == 0) continue;
        put_field(fe.name);
        // The directory flag is tested first: an entry with both FE_DIR and FE_LINK prints as d.
        char kind = (fe.flags & FE_DIR) ? 'd' : (fe.flags & FE_LINK) ? 'l' : '-';
        const std::tm t = entry_tm(fe);
        printf("\t%llu\t%c\t%04d-%02d-%02d %02d:%02d", (unsigned long long)fe.size, kind,
               t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
        if (const char *target = entry_text_of(dir, i, TEXT_LINK)) {
            putchar('\t');
            put_field(target);
        }
        putchar('\n');
    }
    // Output is buffered, so a full disk may show only at this flush; the status then says 2
    // instead of 0.
    return fflush(stdout) == 0 ? 0 : 2;
}

}  // namespace
}  // namespace vorn

int main(int argc, char **argv) {
    return vorn::run(argc, argv);
}
