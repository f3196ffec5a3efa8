// Measures what the screen update sends to the terminal on a 200 x 60 screen: bytes per
// cursor-bar move, bytes of an update with nothing drawn, write calls of a full repaint
// with 16 colours, and the time each of these takes. Output goes to an in-memory sink.
#include <chrono>
#include <cstdio>
#include <string>

#include "toolkit/platform/tty.h"
#include "toolkit/screen.h"
#include "toolkit/util.h"

using namespace vorn;

namespace {

constexpr int kRows = 60, kCols = 200;
constexpr int kPanelWidth = 100;
constexpr int kBarAttr = 0x30, kPanelAttr = 0x1F;

// A two-panel directory screen: one line per file, each panel in its own colours, and a
// status line in another.
void draw_panels() {
    for (int r = 0; r < kRows; r++) {
        char line[256];
        std::snprintf(line, sizeof line, " file-%04d.tar.gz %s  01/02/25 12:%02d", r,
                      format_size(uint64_t(r) * 123457), r);
        video_put_text_attr(fit_to_width(line, kPanelWidth), r, 0, kPanelAttr);
        video_put_text_attr(fit_to_width(line, kPanelWidth), r, kPanelWidth, 0x70 | (r % 8));
    }
    video_put_text_attr(fit_to_width(" status", kCols), kRows - 1, 0, 0x4E);
}

double now_us() {
    return std::chrono::duration<double, std::micro>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int main() {
    std::string sink;
    tty_setup();
    g_tty.capture = &sink;
    g_tty.linux_console = false;
    g_tty.alt_screen = true;
    g_tty.forced_rows = kRows;
    g_tty.forced_cols = kCols;
    video_init();
    video_open();
    draw_panels();

    // Full repaint with 16 colours.
    sink.clear();
    int64_t calls = g_tty.write_calls;
    double t0 = now_us();
    video_update(1);
    double full_us = now_us() - t0;
    std::printf("full repaint %dx%d: %zu bytes, %lld write call(s), %.1f us\n", kCols, kRows,
                sink.size(), static_cast<long long>(g_tty.write_calls - calls), full_us);

    // Moving the cursor bar one row down, many times.
    const int kMoves = 2000;
    size_t bytes = 0, worst = 0;
    t0 = now_us();
    for (int i = 0; i < kMoves; i++) {
        int from = 1 + i % (kRows - 3), to = from + 1;
        video_fill_attrs(kPanelAttr, kPanelWidth, from, 0);
        video_fill_attrs(kBarAttr, kPanelWidth, to, 0);
        sink.clear();
        video_update(0);
        bytes += sink.size();
        if (sink.size() > worst) worst = sink.size();
    }
    double move_us = (now_us() - t0) / kMoves;
    std::printf(
        "cursor-bar move: %.1f bytes per update on average, %zu at most (aim: < 600), "
        "%.1f us\n",
        double(bytes) / kMoves, worst, move_us);

    // Nothing drawn between two updates.
    sink.clear();
    calls = g_tty.write_calls;
    t0 = now_us();
    const int kEmpty = 2000;
    for (int i = 0; i < kEmpty; i++) video_update(0);
    double empty_us = (now_us() - t0) / kEmpty;
    std::printf("empty update: %zu bytes, %lld write call(s) in %d updates, %.1f us\n", sink.size(),
                static_cast<long long>(g_tty.write_calls - calls), kEmpty, empty_us);

    video_close();
    g_tty.capture = nullptr;
    return 0;
}
