// The decision for a download that lands on an existing local file, the description file
// of downloaded files, and the names a server may give local files.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/core_state.h"
#include "base/user_port.h"
#include "config/messages.h"
#include "config/settings.h"
#include "ftp/control.h"
#include "ftp/site.h"
#include "ftp/transfer.h"
#include "ops/transfers.h"
#include "toolkit/util.h"

namespace vorn {

// reget_check clears skipped_complete at each call and sets it only when an unattended run skips a
// file whose size already matches.
OpsState g_ops;

namespace {

constexpr int kAttentionTune = 4;
constexpr int kRenameAnswerSize = 1024;

// An unattended run has nobody to read a warning, so the message goes to the log instead.
void cannot_open(const std::string &path) {
    std::string shown = sanitize_text(path);
    if (g_core.unattended)
        cc_log("%s", msgf(M_RESP_CANT_OPEN, shown.c_str()).c_str());
    else
        g_user.tell(Notice::warning, msgf(M_CANT_OPEN_FOR_WRITING, shown.c_str()));
}

int ask(const std::string &path, int64_t local_size, int64_t remote_size) {
    g_user.signal(kAttentionTune);
    std::string shown = sanitize_text(path);
    // Resuming is offered when the server has more than we do, or gives size 0. Local 500 against
    // remote 800 asks about resuming; 800 against 800 and 900 against 800 ask about overwriting,
    // each in its own words.
    bool resume = remote_size > local_size || remote_size == 0;
    int text_id = resume                      ? M_REGET_RENAME_CANCEL
                  : remote_size == local_size ? M_OVERWRITE_RENAME_CANCEL
                                              : M_OVERWRITE_RENAME_CANCEL2;
    std::string text = msgf(text_id, shown.c_str(), local_size, remote_size);
    int button = g_user.ask(DLG_WARN, text,
                            message(resume ? M_REGET_RENAME_CANCEL5 : M_OVERWRITE_RENAME_CANCEL3));
    // The same flag chose the buttons and now reads the answer; a different one would give the
    // number another meaning.
    return reget_from_button(resume, button);
}

}  // namespace

// The rule for unattended runs. Times come first, then sizes: with equal times, local 500 against
// remote 800 resumes, 800 against 800 skips and 900 against 800 overwrites.
int reget_decision(int64_t local_size, int64_t remote_size, int64_t local_time,
                   int64_t remote_time) {
    bool known = remote_time != kTimeUnknown;
    if (!known && remote_size <= 0) return REGET_RESUME;
    bool later = known && local_time > remote_time;
    bool earlier = known && local_time < remote_time;
    // A local file older than the server's belongs to an earlier state of it, so it is replaced
    // even when the sizes agree; resuming would join two different files.
    if (earlier) return REGET_OVERWRITE;
    if (local_size == remote_size) return REGET_SKIP;
    if (local_size < remote_size) return REGET_RESUME;
    // The local file is the longer one here. If it is also newer it is left alone; with equal or
    // unknown times the server's copy wins.
    return later ? REGET_SKIP : REGET_OVERWRITE;
}

int reget_from_button(bool resume_question, int button) {
    static const int kResume[] = {REGET_RESUME, REGET_OVERWRITE, REGET_RENAME, REGET_SKIP};
    static const int kOther[] = {REGET_OVERWRITE, REGET_RENAME, REGET_SKIP};
    // The same number differs between the questions: button 2 is overwrite in the first and rename
    // in the second. Numbers outside the table, 0 among them, mean stop.
    if (resume_question) return button >= 1 && button <= 4 ? kResume[button - 1] : REGET_STOP;
    return button >= 1 && button <= 3 ? kOther[button - 1] : REGET_STOP;
}

// On done, *fd is open and the caller's to close; on any other outcome it stays -1 and nothing is
// left open.
Outcome reget_check(const std::string &path, int64_t size, time_t time, int *fd, int *flags,
                    bool *created) {
    *fd = -1;
    *flags = 0;
    *created = false;
    g_ops.skipped_complete = false;
    // O_EXCL makes the test for an existing file and its creation one step, so *created is true
    // only for a file made by this call.
    int f = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kPlainFileMode);
    if (f >= 0) {
        *fd = f;
        *created = true;
        return Outcome::done;
    }
    // Never through a link (the bytes would land wherever it points), nor stuck on a FIFO.
    if (errno == EEXIST) f = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    // st is filled only when the open worked; the order of the tests keeps it from being read
    // otherwise.
    if (f >= 0 && (fstat(f, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(f);
        f = -1;
    }
    if (f < 0) {
        cannot_open(path);
        return Outcome::skipped;
    }
    // An empty file has nothing to lose or to resume, so it is used without a question.
    if (st.st_size == 0) {
        *fd = f;
        return Outcome::done;
    }
    // The transfer engine passes -1 for a file whose time nobody knows.
    int64_t remote_time = time == -1 ? kTimeUnknown : time;
    int decision = g_core.unattended ? reget_decision(st.st_size, size, st.st_mtime, remote_time)
                                     : ask(path, st.st_size, size);
    debug_log("reget_check: %s local %lld, remote %lld: decision %d\n", path.c_str(),
              static_cast<long long>(st.st_size), static_cast<long long>(size), decision);
    switch (decision) {
        // The flags stay 0: without XF_FROM_ZERO the bytes already there are kept.
        case REGET_RESUME:
            *fd = f;
            return Outcome::done;
        case REGET_OVERWRITE:
            // Cut only once the server has accepted the transfer: a refusal keeps the old copy.
            *fd = f;
            *flags = XF_FROM_ZERO;
            return Outcome::done;
        // Moves the existing file to the name the user gives and then creates path anew for the
        // download. The answer starts out as the current path, ready to edit.
        case REGET_RENAME: {
            close(f);
            char answer[kRenameAnswerSize];
            set_field(answer, sizeof answer, path);
            if (g_user.input(msgf(M_RENAME_LOCAL_FILE), answer, sizeof answer, 0) != EDIT_OK ||
                answer[0] == '\0')
                return Outcome::skipped;
            // Never replaces: if the new name is taken as well, the user is told and both files
            // stay as they are.
            if (rename_no_replace(path.c_str(), answer) != 0) {
                std::string a = sanitize_text(path), b = sanitize_text(answer);
                g_user.tell(Notice::warning, msgf(M_CANNOT_RENAME, a.c_str(), b.c_str()));
                return Outcome::skipped;
            }
            // Exclusive again: should another file have appeared under path since the rename, the
            // download is skipped instead of writing into it.
            f = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kPlainFileMode);
            if (f < 0) {
                cannot_open(path);
                return Outcome::skipped;
            }
            *fd = f;
            *created = true;
            return Outcome::done;
        }
        case REGET_SKIP:
            g_ops.skipped_complete = g_core.unattended && st.st_size == size;
            close(f);
            return Outcome::skipped;
        case REGET_STOP:
            close(f);
            return Outcome::stopped;
        default:
            close(f);
            engine_fatal("internal error in reget_check");
    }
}

// Writes the whole file anew: the old lines for name are dropped, the new one goes at the end, and
// a rename puts the result in place, so a failed write leaves the old file untouched.
int add_description_line(std::string_view name, std::string_view description,
                         const std::string &file) {
    std::string old;
    struct stat st;
    bool exists = stat(file.c_str(), &st) == 0;
    // A file that exists but cannot be read is kept as it is rather than replaced.
    if (exists && load_file(file, &old) < 0) return -1;
    for (char &c : old)
        if (c == '\0') c = ' ';

    std::string out;
    size_t pos = 0;
    while (pos < old.size()) {
        size_t end = old.find('\n', pos);
        if (end == std::string::npos) end = old.size();
        std::string line = old.substr(pos, end - pos);
        // For a last line without a newline this goes one past the size, which ends the loop.
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // The name must be followed by a blank or a tab: for "a.txt" the line "a.txt old words"
        // goes, but "a.txt.gz archive" stays.
        bool same = line.size() > name.size() && line.compare(0, name.size(), name) == 0 &&
                    (line[name.size()] == ' ' || line[name.size()] == '\t');
        if (!same) out += line + "\n";
    }
    std::string desc(description);
    // Each file has one line; a line break inside the description would start a line that reads as
    // an entry for another name.
    for (char &c : desc)
        if (c == '\n' || c == '\r') c = ' ';
    out += std::string(name) + " " + desc + "\n";

    // The temporary file is made next to the target because rename works only within one file
    // system.
    std::string tmp = file + ".XXXXXX";
    std::vector<char> templ(tmp.begin(), tmp.end());
    templ.push_back('\0');
    int fd = mkstemp(templ.data());
    if (fd < 0) return -1;
    // umask can be read only by setting it, so it is set to 0 and put back at once. It is needed
    // because mkstemp creates the file for its owner alone, and a new description file should get
    // the usual mode.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, exists ? (st.st_mode & 07777) : (kPlainFileMode & ~mask));
    bool ok = write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size());
    // close stands first so that it runs even after a failed write.
    ok = close(fd) == 0 && ok;
    if (!ok || rename(templ.data(), file.c_str()) != 0) {
        unlink(templ.data());
        return -1;
    }
    return 0;
}

// Accepts only a single path component, so that a name from a server cannot lead out of the local
// directory or put control characters on the screen.
bool plain_local_name(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
        return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    // U+0080-U+009F are controls only in a UTF-8 name: in other encodings the bytes
    // 0x80-0x9F are letters.
    bool c1 = false;
    for (size_t pos = 0; pos < name.size();) {
        size_t at = pos;
        char32_t cp = utf8_next(name, &pos);
        // A replacement character that used up one byte marks an invalid byte. A real U+FFFD takes
        // three bytes in UTF-8 and is not mistaken for it. So a lone 0x85 is accepted, while the
        // pair C2 85 is refused.
        if (cp == kReplacementChar && pos == at + 1) return true;  // not UTF-8
        if (cp >= 0x80 && cp <= 0x9f) c1 = true;
    }
    return !c1;
}

std::string local_download_name(std::string_view name) {
    std::string local(name);
    if (!g_set.lowercase_names) return local;
    // One lower-case letter shows that the case carries meaning: "ReadMe" stays, "README.TXT"
    // becomes "readme.txt". Only A to Z change; other bytes are left alone.
    for (char c : local)
        if (c >= 'a' && c <= 'z') return local;
    for (char &c : local)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return local;
}

}  // namespace vorn
