// The walk through a remote tree that reads every directory not cached yet (see tree_walk.h).
#include "ops/tree_walk.h"

#include <string>
#include <vector>

#include "base/core_state.h"
#include "base/user_port.h"
#include "config/messages.h"
#include "config/settings.h"
#include "ftp/control.h"
#include "ftp/navigation.h"
#include "ftp/site.h"
#include "listing/marks.h"
#include "ops/transfer_pool.h"
#include "toolkit/util.h"

namespace vorn {

namespace {

// A subdirectory the server refused is reported where it happened and left out; only a lost
// connection, a failure or the user's Esc end the walk.
bool walk_ends(Outcome o) {
    return o == Outcome::lost || o == Outcome::failed || o == Outcome::stopped;
}

Outcome walk(std::string_view name, int depth) {
    int home = g_listing.rdir_cur;
    Outcome rc = change_dir(name);
    if (rc != Outcome::done) return rc;
    int slot = g_listing.rdir_cur;
    // Names are copied first: walking below adds slots, and the cache array moves.
    std::vector<std::string> subdirs;
    for (const FileEntry &fe : g_listing.rdir[slot].entries)
        if (walkable_dir(fe)) subdirs.emplace_back(fe.name);
    std::string here = g_listing.rdir[slot].path;
    for (const std::string &sub : subdirs) {
        std::string path = join_remote_path(here, sub);
        if (depth + 1 >= kWalkDepthMax || path.size() > kWalkPathMax) {
            std::string shown = sanitize_text(path);
            cc_log("%s", msgf(M_RESP_TRANSFER_SKIPPED, shown.c_str()).c_str());
            debug_log("walk_tree: not entering %s (depth %d)\n", shown.c_str(), depth + 1);
            continue;
        }
        g_listing.rdir_cur = slot;
        rc = walk(sub, depth + 1);
        if (g_user.stop_requested()) rc = Outcome::stopped;
        if (walk_ends(rc)) break;
    }
    // Back where the walk came from; the directory is cached, so no command is sent.
    g_listing.rdir_cur = home;
    return walk_ends(rc) ? rc : Outcome::done;
}

// Where the cache names a subdirectory by joining names, as a walk on one connection does;
// servers whose directories are known by what PWD says are walked on that connection.
bool paths_by_joining() {
    int t = g_ftp.system_type;
    return t != SYS_VMS && t != SYS_VMS_MULTINET && t != SYS_OS2 && t != SYS_OS2_COLUMNS &&
           t != SYS_NT;
}

}  // namespace

Outcome walk_tree(std::string_view name) {
    if (g_set.parallel_transfers <= 1 || !paths_by_joining()) return walk(name, 0);
    // The top on this connection; what lies below it on the pool; and on this connection again
    // whatever the pool could not do.
    int home = g_listing.rdir_cur;
    Outcome rc = change_dir(name);
    if (rc != Outcome::done) return rc;
    WalkDir top{.path = g_listing.rdir[size_t(g_listing.rdir_cur)].path, .depth = 0};
    std::vector<WalkDir> left;
    bool stopped = pool_walk(top, g_set.parallel_transfers, &left);
    rc = stopped ? Outcome::stopped : Outcome::done;
    for (size_t i = 0; i < left.size() && !stopped; i++) {
        rc = walk(left[i].path, left[i].depth);
        if (g_user.stop_requested()) rc = Outcome::stopped;
        if (walk_ends(rc)) break;
    }
    g_listing.rdir_cur = home;
    return walk_ends(rc) ? rc : Outcome::done;
}

}  // namespace vorn
