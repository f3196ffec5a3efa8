// The listing parser on its own: a vsftpd-style listing of N lines (default 1,000,000) read into
// a directory, best of five, in process. vorn's own time to a big panel after the listing's
// last byte is mostly this; listing_bench.py measures the whole program.
//
//   parse_bench [N]
//
// "-rw-r--r--    1 0        0               0 Dec 20 21:31 file0000001.dat"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "listing/directory.h"
#include "listing/parse.h"

int main(int argc, char **argv) {
    long n = argc > 1 ? std::atol(argv[1]) : 1000000;
    std::string text;
    char line[128];
    for (long i = 0; i < n; i++) {
        std::snprintf(line, sizeof line,
                      "-rw-r--r--    1 0        0          %8ld Dec 20 21:31 file%07ld.dat\r\n",
                      i * 37 % 100000, i);
        text += line;
    }
    double best = 1e9;
    for (int round = 0; round < 5; round++) {
        vorn::Directory dir;
        auto t0 = std::chrono::steady_clock::now();
        vorn::parse_listing_into(&dir, text, "/big", 1);
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (s < best) best = s;
        if (dir.entries.size() < size_t(n)) {
            std::fprintf(stderr, "parse_bench: %zu entries of %ld\n", dir.entries.size(), n);
            return 1;
        }
    }
    std::printf("%ld lines parsed in %.3f s (best of 5), %.0f ns a line\n", n, best,
                best * 1e9 / n);
    return 0;
}
