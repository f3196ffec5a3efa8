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

std::string g_memory_text;

bool env_set(const char *name) {
    const char *v = getenv(name);
    return v != nullptr && v[0] != '\0';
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
    std::string kind = clip_desktop_kind();
    std::vector<std::string> argv;
    if (kind == "wl") {
        argv = {"wl-paste", "--no-newline", "--type", "text"};
    } else if (kind == "xclip") {
        argv = {"xclip", "-selection", "clipboard", "-o", "-target", "UTF8_STRING"};
    } else if (kind == "xsel") {
        argv = {"xsel", "--clipboard", "--output"};
    } else {
        return memory_get(text);
    }
    // A clipboard without text makes the tools fail; the client then gets "".
    int rc = run_capture(argv, "", text, kToolTimeoutMs, kClipMaxText);
    if (rc != 0) text->clear();
    return rc == 0 ? 0 : 1;
}

int desktop_put(std::string_view text) {
    std::string kind = clip_desktop_kind();
    std::vector<std::string> argv;
    if (kind == "wl") {
        argv = text.empty() ? std::vector<std::string>{"wl-copy", "--clear"}
                            : std::vector<std::string>{"wl-copy"};
    } else if (kind == "xclip") {
        argv = {"xclip", "-selection", "clipboard", "-i"};
    } else if (kind == "xsel") {
        argv = text.empty() ? std::vector<std::string>{"xsel", "--clipboard", "--clear"}
                            : std::vector<std::string>{"xsel", "--clipboard", "--input"};
    } else {
        return memory_put(text);
    }
    // The tools fork to keep serving the selection; their output goes to /dev/null so
    // that the fork holds no pipe of ours open.
    return run_capture(argv, text, nullptr, kToolTimeoutMs) == 0 ? 0 : 1;
}

}  // namespace

const ClipBackend kClipMemoryBackend = {memory_get, memory_put};
const ClipBackend kClipDesktopBackend = {desktop_get, desktop_put};

const char *clip_desktop_kind() {
    if (env_set("WAYLAND_DISPLAY") && program_exists("wl-copy") && program_exists("wl-paste")) {
        return "wl";
    }
    if (env_set("DISPLAY")) {
        if (program_exists("xclip")) return "xclip";
        if (program_exists("xsel")) return "xsel";
    }
    return "memory";
}

}  // namespace vorn
