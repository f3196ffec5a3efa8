// Temporary files in a private per-user directory, and the start-up sweep.
#include "listing/temp_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/core_state.h"

namespace vorn {

namespace {

int g_temp_counter = 0;  // grows by one for every name produced

// The base directory: the first of TMPDIR, TMP, TEMP that is set and names a
// directory (trailing blanks removed, backslashes read as '/'), else /tmp.
std::string temp_base() {
    for (const char *var : {"TMPDIR", "TMP", "TEMP"}) {
        const char *v = getenv(var);
        if (v == nullptr) continue;
        std::string d = v;
        while (!d.empty() && (d.back() == ' ' || d.back() == '\t')) d.pop_back();
        for (char &c : d)
            if (c == '\\') c = '/';
        struct stat st;
        if (!d.empty() && stat(d.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return d;
        break;  // the first one set decides; a missing directory means /tmp
    }
    return "/tmp";
}

// True when name is one of ours: "vorn????.???" made only of "vorn0123456789.".
bool is_temp_name(const char *name) {
    static const char kPattern[] = "vorn????.???";
    if (strlen(name) != sizeof kPattern - 1) return false;
    for (size_t i = 0; name[i] != '\0'; i++) {
        if (strchr("vorn0123456789.", name[i]) == nullptr) return false;
        if (kPattern[i] != '?' && kPattern[i] != name[i]) return false;
    }
    return true;
}

// A private directory of this process, made when the per-user one is taken: another account
// that creates "vorn-<uid>" first must not stop our listings. Removed at exit when empty.
std::string g_fallback_dir;

void remove_fallback_dir() {
    if (!g_fallback_dir.empty()) rmdir(g_fallback_dir.c_str());
}

std::string fallback_dir(const std::string &base, const std::string &taken) {
    struct stat st;
    if (!g_fallback_dir.empty() && g_fallback_dir.rfind(base + "/", 0) == 0 &&
        lstat(g_fallback_dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid())
        return g_fallback_dir;
    std::string templ = base + "/vorn-" + std::to_string(getuid()) + "-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) return "";
    g_fallback_dir = templ;
    atexit(remove_fallback_dir);
    debug_log("%s is not ours; temporary files go to %s\n", taken.c_str(), templ.c_str());
    return g_fallback_dir;
}

}  // namespace

std::string temp_dir() {
    std::string base = temp_base();
    if (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string dir = base + "/vorn-" + std::to_string(getuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fallback_dir(base, dir);
    // Another user may have made the name first: use it only when it is a real
    // directory of ours that nobody else can enter.
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return fallback_dir(base, dir);
    if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) return fallback_dir(base, dir);
    return dir;
}

int make_temp_file(std::string *name) {
    name->clear();
    std::string dir = temp_dir();
    if (dir.empty()) return -1;
    for (int tries = 0; tries < 1000; tries++) {
        char leaf[32];
        snprintf(leaf, sizeof leaf, "vorn%04d.%03d", static_cast<int>(getpid() % 10000),
                 g_temp_counter % 1000);
        g_temp_counter++;
        std::string path = dir + "/" + leaf;
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            *name = path;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

std::string make_temp_name() {
    std::string name;
    int fd = make_temp_file(&name);
    if (fd < 0) return "";
    close(fd);
    return name;
}

void sweep_temp_files(const std::string &dir, time_t now) {
    debug_log("searching %s for old tmp file\n", dir.c_str());
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) return;
    while (struct dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        debug_log("examining %s:\n", e->d_name);
        if (!is_temp_name(e->d_name)) continue;
        std::string full = dir + "/" + e->d_name;
        debug_log("full name: %s\n", full.c_str());
        struct stat st;
        if (lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (now - st.st_mtime >= 604800) {
            debug_log("deleting %s\n", full.c_str());
            unlink(full.c_str());
        }
    }
    closedir(d);
}

}  // namespace vorn
