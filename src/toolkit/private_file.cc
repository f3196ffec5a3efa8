// Private files of the store: link-refusing reads, atomic 0600 rewrites, locked appends.

#include "toolkit/private_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "toolkit/util.h"

namespace vorn {

StoreIo g_store_io = {.write = ::write};

namespace {

std::string fault(const std::string &path, const char *what) {
    return path + ": " + what;
}

std::string fault_errno(const std::string &path, int err) {
    return path + ": " + strerror(err);
}

// The directory part of path: "." for a bare name, "/" for a file in the root.
std::string dir_of(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates dir and its missing parents 0700; a directory that exists is left as it is.
int make_dirs(const std::string &dir, std::string *why) {
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return 0;
        *why = fault(dir, "is not a directory");
        return 1;
    }
    if (errno != ENOENT) {
        *why = fault_errno(dir, errno);
        return 1;
    }
    std::string parent = dir_of(dir);
    if (parent != dir && make_dirs(parent, why) != 0) return 1;
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        *why = fault_errno(dir, errno);
        return 1;
    }
    debug_print("store: created directory %s (0700)\n", dir.c_str());
    return 0;
}

// Takes group and other permissions off a file of ours; a file that cannot be changed (a
// read-only file system, another owner) is read all the same.
void tighten(int fd, const struct stat &st, const std::string &path) {
    if ((st.st_mode & 077) == 0 || st.st_uid != geteuid()) return;
    if (fchmod(fd, st.st_mode & 0700) != 0)
        debug_print("store: cannot tighten the mode of %s: %s\n", path.c_str(), strerror(errno));
}

// Writes all of data through the seam. Returns 0, or the errno of the failure.
int write_all(int fd, std::string_view data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t w = g_store_io.write(fd, data.data() + done, data.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return errno != 0 ? errno : EIO;
        if (w == 0) return ENOSPC;
        done += static_cast<size_t>(w);
    }
    return 0;
}

// Locks fd, trying for about two seconds before giving up (another vorn holds it).
int lock_with_retries(int fd, int how) {
    for (int attempt = 0; attempt < 40; attempt++) {
        if (flock(fd, how | LOCK_NB) == 0) return 0;
        if (errno != EWOULDBLOCK && errno != EINTR) return -1;
        sleep_ms(50);
    }
    return -1;
}

// Checks that an existing name may be replaced. Returns 0 (also when nothing is there), or 1.
int check_replaceable(const std::string &path, std::string *why) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return 0;
        *why = fault_errno(path, errno);
        return 1;
    }
    if (S_ISLNK(st.st_mode)) {
        *why = fault(path, "is a symbolic link; name its target in the settings instead");
        return 1;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = fault(path, "is not a regular file");
        return 1;
    }
    // Root may write anything, so the owner's write bit is what says "leave this file alone".
    if ((st.st_mode & S_IWUSR) == 0) {
        *why = fault(path, "is read-only");
        return 1;
    }
    return 0;
}

}  // namespace

int read_private_file(const std::string &path, std::string *out, StoreFileId *id,
                      std::string *why) {
    out->clear();
    *id = StoreFileId{};
    // O_NONBLOCK keeps a FIFO planted under the name from hanging the open.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return 1;
        *why = errno == ELOOP ? fault(path, "is a symbolic link; name its target in the settings")
                              : fault_errno(path, errno);
        return 2;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = fault(path, "is not a regular file");
        close(fd);
        return 2;
    }
    tighten(fd, st, path);
    // A record being appended is never seen half written: appenders hold the lock exclusively.
    if (lock_with_retries(fd, LOCK_SH) != 0)
        debug_print("store: %s stays locked; reading it all the same\n", path.c_str());
    if (fstat(fd, &st) != 0) {
        *why = fault_errno(path, errno);
        close(fd);
        return 2;
    }
    std::string data;
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *why = fault_errno(path, errno);
            close(fd);
            return 2;
        }
        if (n == 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    id->dev = st.st_dev;
    id->ino = st.st_ino;
    id->size = static_cast<int64_t>(data.size());
    close(fd);
    *out = std::move(data);
    return 0;
}

int write_private_file(const std::string &path, std::string_view data, StoreFileId *id,
                       std::string *why) {
    if (check_replaceable(path, why) != 0) return 1;
    std::string dir = dir_of(path);
    if (make_dirs(dir, why) != 0) return 1;
    std::string tmp = dir + "/." + base_of(path) + ".XXXXXX";
    int fd = mkostemp(tmp.data(), O_CLOEXEC);  // O_EXCL and mode 0600
    if (fd < 0) {
        *why = fault_errno(path, errno);
        return 1;
    }
    int err = 0;
    if (fchmod(fd, 0600) != 0) err = errno;
    if (err == 0) err = write_all(fd, data);
    if (err == 0 && fsync(fd) != 0) err = errno;
    struct stat st = {};
    if (err == 0 && fstat(fd, &st) != 0) err = errno;
    if (close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && rename(tmp.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        unlink(tmp.c_str());
        *why = fault_errno(path, err);
        debug_print("store: rewrite of %s failed (%s); the old file stays\n", path.c_str(),
                    strerror(err));
        return 1;
    }
    // The rename itself reaches the disk only with the directory.
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    if (id) {
        id->dev = st.st_dev;
        id->ino = st.st_ino;
        id->size = static_cast<int64_t>(data.size());
    }
    return 0;
}

int append_private_file(const std::string &path, std::string_view text, std::string *why) {
    if (make_dirs(dir_of(path), why) != 0) return 1;
    // A rewrite may rename a new file over the name while we wait for the lock; the record
    // then goes into the new file, not into the one that has just been replaced.
    for (int attempt = 0; attempt < 3; attempt++) {
        int fd = open(path.c_str(),
                      O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) {
            *why = errno == ELOOP ? fault(path, "is a symbolic link") : fault_errno(path, errno);
            return 1;
        }
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            *why = fault(path, "is not a regular file");
            close(fd);
            return 1;
        }
        if ((st.st_mode & S_IWUSR) == 0) {
            *why = fault(path, "is read-only");
            close(fd);
            return 1;
        }
        tighten(fd, st, path);
        if (lock_with_retries(fd, LOCK_EX) != 0) {
            *why = fault(path, "stays locked by another program");
            close(fd);
            return 1;
        }
        struct stat now;
        if (fstat(fd, &st) != 0 || lstat(path.c_str(), &now) != 0 || now.st_ino != st.st_ino ||
            now.st_dev != st.st_dev) {
            close(fd);
            continue;
        }
        int err = write_all(fd, text);
        if (err != 0) {
            // A half record would swallow the next one appended behind it.
            if (ftruncate(fd, st.st_size) != 0) {
                debug_print("store: cannot cut back %s\n", path.c_str());
            }
            close(fd);
            *why = fault_errno(path, err);
            return 1;
        }
        if (close(fd) != 0) {
            *why = fault_errno(path, errno);
            return 1;
        }
        return 0;
    }
    *why = fault(path, "keeps being replaced");
    return 1;
}

int open_locked(const std::string &path, StoreFileId *id) {
    *id = StoreFileId{};
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || lock_with_retries(fd, LOCK_EX) != 0 ||
        fstat(fd, &st) != 0) {
        close(fd);
        return -1;
    }
    id->dev = st.st_dev;
    id->ino = st.st_ino;
    id->size = static_cast<int64_t>(st.st_size);
    return fd;
}

void close_locked(int fd) {
    if (fd >= 0) close(fd);
}

int read_at(int fd, int64_t offset, int64_t size, std::string *out) {
    out->assign(static_cast<size_t>(size), '\0');
    int64_t done = 0;
    while (done < size) {
        ssize_t n = pread(fd, out->data() + done, static_cast<size_t>(size - done), offset + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            out->resize(static_cast<size_t>(done));
            return 1;
        }
        done += n;
    }
    return 0;
}

}  // namespace vorn
