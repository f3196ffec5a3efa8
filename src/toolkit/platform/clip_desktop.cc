// Where cliphost keeps the clipboard: the desktop's clipboard, reached through the
// desktop's command-line tools, or, without a desktop, the server's own memory (so that
// copy and paste still work between the user's vorn processes).
#include <cstdlib>
#include <string>
#include <vector>

#include "toolkit/platform/clip_ipc.h"
#include "toolkit/process.h"

namespace vorn {

namespace {

// A desktop tool that hangs (xclip waits for ever when the selection's owner is stuck)
// must end well before the client gives up on the exchange.
constexpr int kToolTimeoutMs = 1500;

// The desktop clipboards, in the order they are tried. The text always travels on the
// tools' standard input and output, never in their arguments.
struct DesktopTool {
    const char *kind;
    const char *env;       // set when this desktop is there
    const char *get[7];    // reads the plain text to standard output
    const char *put[5];    // takes the text from standard input
    const char *clear[5];  // empties the clipboard
};
const DesktopTool kDesktopTools[] = {
    {"wl",
     "WAYLAND_DISPLAY",
     {"wl-paste", "--no-newline", "--type", "text"},
     {"wl-copy"},
     {"wl-copy", "--clear"}},
    {"xclip",
     "DISPLAY",
     {"xclip", "-selection", "clipboard", "-o", "-target", "UTF8_STRING"},
     {"xclip", "-selection", "clipboard", "-i"},
     {"xclip", "-selection", "clipboard", "-i"}},
    {"xsel",
     "DISPLAY",
     {"xsel", "--clipboard", "--output"},
     {"xsel", "--clipboard", "--input"},
     {"xsel", "--clipboard", "--clear"}},
};

// The last text put. It is what a get answers without a desktop, and also when the
// desktop refused the last put (a DISPLAY left over from a gone X server).
std::string g_memory_text;
bool g_memory_only = false;

std::vector<std::string> argv_of(const char *const *words, size_t count) {
    std::vector<std::string> argv;
    for (size_t i = 0; i < count && words[i] != nullptr; ++i) argv.emplace_back(words[i]);
    return argv;
}

const DesktopTool *current_tool() {
    for (const DesktopTool &t : kDesktopTools) {
        const char *v = getenv(t.env);
        if (v != nullptr && v[0] != '\0' && program_exists(t.get[0]) && program_exists(t.put[0])) {
            return &t;
        }
    }
    return nullptr;
}

int memory_get(std::string *text) {
    *text = g_memory_text;
    return 0;
}

int memory_put(std::string_view text) {
    g_memory_text.assign(text);
    return 0;
}

int desktop_get(std::string *text) {
    const DesktopTool *tool = current_tool();
    if (tool == nullptr || g_memory_only) return memory_get(text);
    // A clipboard without text makes the tools fail; the client then gets "".
    int rc = run_capture(argv_of(tool->get, std::size(tool->get)), "", text, kToolTimeoutMs,
                         kClipMaxText);
    if (rc != 0) text->clear();
    return rc == 0 ? 0 : 1;
}

int desktop_put(std::string_view text) {
    memory_put(text);
    const DesktopTool *tool = current_tool();
    if (tool == nullptr) return 0;
    std::vector<std::string> argv = text.empty() ? argv_of(tool->clear, std::size(tool->clear))
                                                 : argv_of(tool->put, std::size(tool->put));
    // The tools fork to keep serving the selection; their output goes to /dev/null so
    // that the fork holds no pipe of ours open.
    g_memory_only = run_capture(argv, text, nullptr, kToolTimeoutMs) != 0;
    return g_memory_only ? 1 : 0;
}

}  // namespace

const ClipBackend kClipMemoryBackend = {memory_get, memory_put};
const ClipBackend kClipDesktopBackend = {desktop_get, desktop_put};

const char *clip_desktop_kind() {
    const DesktopTool *tool = current_tool();
    return tool != nullptr ? tool->kind : "memory";
}

}  // namespace vorn
