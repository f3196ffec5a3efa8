// Transfers without the user steering the panels: one file named by an FTP URL (from the
// command line) or a command file of gets and puts. Every question is left to the automatic
// rules while they run; the callers set and restore the unattended mode.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "base/outcome.h"
#include "ftp/site.h"

namespace vorn {

// Splits a file URL into its site (path = the file's directory) and the file name. The path
// must hold a '/' and a non-empty name behind the last one. Returns 0, or 2.
int split_file_url(std::string_view url, Site *site, std::string *file);

// Downloads the file a URL names into the current local directory. Returns the transfer's
// outcome; failed for an unusable URL, skipped when the connection fails.
Outcome get_by_url(std::string_view url);

// Uploads the local file of the URL's file name into the URL's directory. Returns the
// transfer's outcome; failed for an unusable URL, skipped when the connection fails or the
// local file is missing.
Outcome put_by_url(std::string_view url);

// What a run of command-line transfers came to.
struct RunCount {
    int transfers = 0;  // "+" and "-" lines run
    int succeeded = 0;  // of them done, or skipped with the complete file already here
};

// Runs each line of a command file: "+URL" gets, "-URL" puts, any other line is skipped.
RunCount run_commands(FILE *file);

}  // namespace vorn
