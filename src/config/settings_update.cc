// Updating an old settings file from a newer template, and editing it.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/messages.h"
#include "config/settings.h"

namespace vorn {

namespace {

// Headers past the sixteenth are not stored and the entries under them are skipped; they survive
// only in the backup.
constexpr size_t kMaxOldSections = 16;
constexpr size_t kMaxOldEntries = 1024;

struct OldEntry {
    size_t section;
    std::string key;
    std::string value;
};

// '\r' counts as blank, so a line ending in CR LF reads the same as one ending in LF alone.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string trimmed(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

// Reads one whole line, however long; false at the end of the file.
bool read_line(FILE *f, std::string *line) {
    line->clear();
    int c;
    bool any = false;
    while ((c = getc(f)) != EOF) {
        any = true;
        if (c == '\n') return true;
        line->push_back(static_cast<char>(c));
    }
    // A last line without a newline still counts as a line. An empty line gives true with empty
    // text, which tells it from the end of the file.
    return any;
}

// Finds "password" anywhere in the key and in any case, so "Proxy-Password" is a secret too.
// tolower() is undefined for negative char values, hence the cast.
bool is_secret(std::string_view key) {
    std::string k(key);
    for (char &c : k) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return k.find("password") != std::string::npos;
}

// What may be shown of a value: nothing of a password.
const char *shown(const std::string &key, const std::string &value) {
    // The result may point into value, so value must outlive its use.
    return is_secret(key) && !value.empty() ? "********" : value.c_str();
}

bool exists(const std::string &path) {
    // lstat() does not follow links, so the name of a dangling symbolic link also counts as taken.
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Gives the first free name: with "vorn.ini.001" present, "vorn.ini" yields "vorn.ini.002". The
// longest suffix, ".99999", fits the buffer with its closing zero.
std::string numbered(const std::string &base) {
    char suffix[16];
    for (unsigned n = 1; n < 100000; n++) {
        snprintf(suffix, sizeof suffix, ".%03u", n);
        if (!exists(base + suffix)) return base + suffix;
    }
    return base + ".bak";
}

}  // namespace

// Reads the old file into memory, renames it to a backup, then writes a new file under the old
// name from the template. Returns 0, or 1 with the reason in *why. Both inputs are opened and the
// old one is parsed before the rename, so a fault up to there leaves the settings in place; after
// it, the user's values are in the backup.
int update_settings_file(const std::string &settings, const std::string &tmpl, std::string *why,
                         FILE *err, FILE *in) {
    fputs(with_line_end(msgf(M_INI_UPDATING, settings.c_str(), tmpl.c_str())).c_str(), err);
    FILE *old_file = fopen(settings.c_str(), "r");
    if (!old_file) {
        *why = with_line_end(msgf(M_INI_CANT_OPEN_READ, settings.c_str()));
        return 1;
    }
    FILE *tmpl_file = fopen(tmpl.c_str(), "r");
    if (!tmpl_file) {
        fclose(old_file);
        *why = with_line_end(msgf(M_INI_CANT_OPEN_READ, tmpl.c_str()));
        return 1;
    }

    // The old file: its section headers and entries, in order.
    std::vector<std::string> sections;
    std::vector<OldEntry> entries;
    bool in_section = false;
    bool section_kept = false;
    std::string raw;
    while (read_line(old_file, &raw)) {
        std::string line = trimmed(raw);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            in_section = true;
            // Turns false past the limit; otherwise sections.size() - 1 would file the entries of
            // a seventeenth section under the sixteenth.
            section_kept = sections.size() < kMaxOldSections;
            if (section_kept) sections.push_back(line);
            continue;
        }
        if (!in_section) {
            fclose(old_file);
            fclose(tmpl_file);
            std::string shown_line = line;
            // The line goes into *why, so a password in it is masked: "password = abc" becomes
            // "password = ********".
            size_t eq = line.find('=');
            if (eq != std::string::npos && is_secret(line.substr(0, eq))) {
                shown_line = line.substr(0, eq + 1) + " ********";
            }
            *why = with_line_end(msgf(M_INI_WRONG_ENTRY, shown_line.c_str()));
            return 1;
        }
        // Only the first '=' splits, so "a = b=c" gives the key "a" and the value "b=c".
        size_t eq = line.find('=');
        if (eq == std::string::npos || !section_kept || entries.size() >= kMaxOldEntries) continue;
        entries.push_back({sections.size() - 1, trimmed(std::string_view(line).substr(0, eq)),
                           trimmed(std::string_view(line).substr(eq + 1))});
    }
    fclose(old_file);
    for (const OldEntry &e : entries) {
        fprintf(err, "%s : %s = %s\n", sections[e.section].c_str(), e.key.c_str(),
                shown(e.key, e.value));
    }

    std::string backup = numbered(settings);
    if (rename(settings.c_str(), backup.c_str()) != 0) {
        fputs(with_line_end(msgf(M_INI_CANT_RENAME, settings.c_str(), backup.c_str())).c_str(),
              err);
        // The second try takes a name in the current directory, from "vorn.001" on.
        backup = numbered("vorn");
        if (rename(settings.c_str(), backup.c_str()) != 0) {
            fclose(tmpl_file);
            *why = with_line_end(msgf(M_INI_CANT_RENAME, settings.c_str(), backup.c_str()));
            return 1;
        }
    }
    chmod(backup.c_str(), 0600);  // the backup holds the same secrets as the file
    fputs(with_line_end(msgf(M_INI_BACKUP, settings.c_str(), backup.c_str())).c_str(), err);

    // The old file was just moved away, so this normally creates a new one. O_NOFOLLOW makes the
    // open fail if a symbolic link has taken the name.
    int fd = open(settings.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    FILE *out = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!out) {
        if (fd >= 0) close(fd);
        fclose(tmpl_file);
        *why = with_line_end(msgf(M_INI_CANT_OPEN_WRITE, settings.c_str()));
        return 1;
    }
    // The mode passed to open() counts only when the file is created, and the umask narrows it;
    // this sets it in either case.
    fchmod(fd, 0600);

    // The template with the user's values put into its commented-out entries.
    const size_t kNoSection = static_cast<size_t>(-1);
    size_t current = kNoSection;
    while (read_line(tmpl_file, &raw)) {
        std::string line = trimmed(raw);
        if (!line.empty() && line[0] == '[') {
            current = kNoSection;
            for (size_t i = 0; i < sections.size(); i++) {
                if (sections[i] == line) {
                    current = i;
                    break;
                }
            }
        } else if (!line.empty() && line[0] == ';' && line.find('=') != std::string::npos &&
                   current != kNoSection) {
            // ;debug = no
            std::string key = trimmed(std::string_view(line).substr(1, line.find('=') - 1));
            // For ";debug = no" the '=' is at index 7, so six characters after the ';' are taken
            // and trimmed to "debug". There is no break: if the old section repeats a key, its
            // last value ends up in the line.
            for (const OldEntry &e : entries) {
                if (e.section != current || e.key != key) continue;
                line = e.key + " = " + e.value;
                std::string note = e.key + " = " + shown(e.key, e.value);
                fputs(with_line_end(msgf(M_INI_UPDATING_ENTRY, note.c_str())).c_str(), err);
            }
        }
        // The trimmed text is written, so indentation and '\r' from the template do not reach the
        // new file.
        fputs(line.c_str(), out);
        fputc('\n', out);
    }
    fclose(tmpl_file);
    // The error flag must be read before fclose() ends the stream. fclose() flushes, so it can
    // itself be the first to fail, as on a full disk.
    bool write_failed = ferror(out) != 0;
    if (fclose(out) != 0 || write_failed) {
        *why = with_line_end(msgf(M_INI_CANT_OPEN_WRITE, settings.c_str()));
        return 1;
    }
    fputs(with_line_end(message(M_INI_FINISHED)).c_str(), err);
    fflush(err);
    // Wait for the user's line; the end of input counts as one.
    if (in) {
        int c;
        while ((c = getc(in)) != EOF && c != '\n') {
        }
    }
    return 0;
}

int edit_settings_file(const SettingsContext &ctx, std::string *why) {
    std::string path = ctx.user_dir;
    if (path.empty() || path.back() != '/') path.push_back('/');
    path += "vorn.ini";
    // The path travels as an argument of the shell, never inside the command text.
    std::string command = g_set.text_editor + " \"$1\"";
    // The terminal is released before the fork so that the editor can use it, and taken back only
    // after the reload, because console_take gets the monochrome setting as it then stands.
    if (g_settings_hooks.console_release) g_settings_hooks.console_release();
    pid_t pid = fork();
    if (pid == 0) {
        // The second "sh" becomes $0 and the path $1. The shell splits the editor setting, so it
        // may carry options of its own.
        execl("/bin/sh", "sh", "-c", command.c_str(), "sh", path.c_str(),
              static_cast<char *>(nullptr));
        // _exit() keeps the child from running the parent's exit handlers or flushing its copied
        // stdio buffers.
        _exit(127);
    }
    if (pid > 0) {
        int status;
        // A signal can interrupt the wait, so it is repeated. The editor's exit status is not
        // used: the file is loaded again in any case, even when fork() failed.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    int rc = load_settings(path, ctx, why);
    if (g_settings_hooks.console_take) g_settings_hooks.console_take(g_set.monochrome);
    return rc;
}

}  // namespace vorn
