// Private files of the user (bookmarks, history, trusted certificates): reading one without
// following a link, rewriting one atomically (temporary file in the same directory, checked
// writes, fsync, rename) with mode 0600, appending one record under a lock, and creating a
// missing directory 0700. Existing directories are never changed; an existing file is only
// tightened.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

// Which file a read saw, so that a later rewrite can tell records appended since then.
struct StoreFileId {
    uint64_t dev = 0;
    uint64_t ino = 0;
    int64_t size = -1;  // -1: no file was seen
};

// The system calls a rewrite goes through; tests put a failing write here (a fault that also
// fails when the tests run as root).
struct StoreIo {
    ssize_t (*write)(int fd, const void *data, size_t size);
};
extern StoreIo g_store_io;

// Reads the whole regular file at path into *out, holding a shared lock while it reads, and
// takes group and other permissions off it when it is ours. A symbolic link is refused, not
// followed. Returns 0; 1 when nothing is there (*out empty); 2 when it exists but cannot be
// read, with the file and the fault in *why.
int read_private_file(const std::string &path, std::string *out, StoreFileId *id, std::string *why);

// Replaces the file at path by data: a new 0600 file in the same directory, written, synced and
// renamed over the name (so a crash or a full disk leaves the old file whole). Refuses a path
// that is a symbolic link, not a regular file, or a file without write permission for its
// owner. Creates missing directories 0700. Returns 0 (with the new file in *id when id is not
// null), or 1 with the file and the fault in *why; the old file is then unchanged.
int write_private_file(const std::string &path, std::string_view data, StoreFileId *id,
                       std::string *why);

// Appends text (whole lines) to the file at path under an exclusive lock, creating it 0600
// (and missing directories 0700). Refuses a link, a file that is not regular and a read-only
// file; a failed write is cut back so no half line stays. Returns 0, or 1 with *why.
int append_private_file(const std::string &path, std::string_view text, std::string *why);

// Opens the regular file at path (never through a link) and holds an exclusive lock on it until
// close_locked. Returns the descriptor with *id filled, or -1 (nothing there, or unusable).
int open_locked(const std::string &path, StoreFileId *id);
void close_locked(int fd);

// Reads size bytes at offset from an open file into *out. Returns 0, or 1 on a short read.
int read_at(int fd, int64_t offset, int64_t size, std::string *out);

}  // namespace vorn
