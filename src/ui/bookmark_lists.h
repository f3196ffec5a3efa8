// The full-screen bookmark lists: the folders, the bookmarks of a folder with their editing
// keys, the folder chooser of save-bookmark and of moving a bookmark, and the chooser of the
// bookmarks a word matches. Each loads the bookmarks file and writes or releases it before
// it returns; only the list positions stay between uses.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ftp/site.h"

namespace vorn {

// The bookmark list (action bookmarks). Returns 1 with the chosen bookmark in *site, else 0
// (*site untouched).
int choose_bookmark(Site *site);

// save-bookmark: site in its remote directory, into a folder the user picks. Returns 1 when
// a bookmark was added and the file written.
int add_bookmark(const Site &site, std::string_view directory);

// The bookmarks a word matches, always picked from a list. Returns 1 with the pick in *site.
int choose_bookmark_by_word(std::string_view word, Site *site);

// One line of the bookmark lists: its text, and the bytes of it that show the server (they
// are coloured bookmark-hostpath).
struct BookmarkLine {
    std::string text;
    size_t server_from = 0;
    size_t server_len = 0;
};
BookmarkLine bookmark_line(const Site &site);

}  // namespace vorn
