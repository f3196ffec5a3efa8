// The message catalogue and the language-file loader.
#include "config/messages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

#include "toolkit/util.h"

namespace vorn {

namespace {

// Keeps the program's texts in numbered slots, fills them from a language file and formats them
// for callers. load_messages picks the file, parse_language splits it into groups and stores each
// text after check_conversions has compared its printf conversions with the argument list in
// kMessages, and fill_later_texts supplies newer texts from the English file. message,
// message_char and msgf then read the slots. A slot holds this placeholder until a text is stored,
// and code tests for that by comparing the content, not the pointer. All functions share one
// global catalogue, and a reload ends the life of pointers handed out before.
const char kPlaceholder[] = "undefined";

// Identifiers in the order the loader checks for missing texts, with the
// conversions their callers pass (see MsgDef).
const MsgDef kMessages[] = {
    {"M_JAN", M_JAN, ""},
    {"M_FEB", M_FEB, ""},
    {"M_MAR", M_MAR, ""},
    {"M_APR", M_APR, ""},
    {"M_MAY", M_MAY, ""},
    {"M_JUN", M_JUN, ""},
    {"M_JUL", M_JUL, ""},
    {"M_AUG", M_AUG, ""},
    {"M_SEP", M_SEP, ""},
    {"M_OCT", M_OCT, ""},
    {"M_NOV", M_NOV, ""},
    {"M_DEC", M_DEC, ""},
    {"M_HBAR", M_HBAR, ""},
    {"M_VBAR", M_VBAR, ""},
    {"M_FILLED", M_FILLED, ""},
    {"M_SEMIFILLED", M_SEMIFILLED, ""},
    {"M_LU", M_LU, ""},
    {"M_RU", M_RU, ""},
    {"M_LD", M_LD, ""},
    {"M_RD", M_RD, ""},
    {"M_LT", M_LT, ""},
    {"M_RT", M_RT, ""},
    {"M_PLACEHOLDER", M_PLACEHOLDER, ""},
    {"M_CANTOPENBOOKMARKS1", M_CANTOPENBOOKMARKS1, "s"},
    {"M_CANTOPENBOOKMARKS2", M_CANTOPENBOOKMARKS2, "s"},
    {"M_CANTOPENBOOKMARKS3", M_CANTOPENBOOKMARKS3, "s"},
    {"M_NO_BOOKMARKS", M_NO_BOOKMARKS, ""},
    {"M_EMPTY_BOOKMARKSLIST", M_EMPTY_BOOKMARKSLIST, ""},
    {"M_DELETE_BOOKMARK", M_DELETE_BOOKMARK, ""},
    {"M_INSERT_BOOKMARK1", M_INSERT_BOOKMARK1, ""},
    {"M_INSERT_BOOKMARK2", M_INSERT_BOOKMARK2, ""},
    {"M_INSERT_BOOKMARK3", M_INSERT_BOOKMARK3, ""},
    {"M_CURRENT_BOOKMARKS", M_CURRENT_BOOKMARKS, ""},
    {"M_BOOKMARKS_CHANGED", M_BOOKMARKS_CHANGED, ""},
    {"M_BAD_BOOKMARK_ENTRY", M_BAD_BOOKMARK_ENTRY, "s"},
    {"M_DEFAULT_BMK_FOLDER", M_DEFAULT_BMK_FOLDER, ""},
    {"M_BOOKMARK_FORMAT", M_BOOKMARK_FORMAT, ""},
    {"M_ENTER_DESC", M_ENTER_DESC, ""},
    {"M_FOLDER_TITLE", M_FOLDER_TITLE, "s"},
    {"M_DELETE_BOOKMARK1", M_DELETE_BOOKMARK1, ""},
    {"M_NAME_FOLDER", M_NAME_FOLDER, ""},
    {"M_DELETE_NONEMPTY_FOLDER", M_DELETE_NONEMPTY_FOLDER, ""},
    {"M_ENTER_FOLDER_TITLE", M_ENTER_FOLDER_TITLE, ""},
    {"M_SELECT_FOLDER", M_SELECT_FOLDER, ""},
    {"M_ALREADY_BOOKMARKED", M_ALREADY_BOOKMARKED, "ss"},
    {"M_BOOKMARK_NICKNAME", M_BOOKMARK_NICKNAME, "s"},
    {"M_SELECT_BOOKMARK", M_SELECT_BOOKMARK, ""},
    {"M_USETAB", M_USETAB, ""},
    {"M_CHOOSEDRIVE", M_CHOOSEDRIVE, ""},
    {"M_SELECT_DIRECTORY", M_SELECT_DIRECTORY, ""},
    {"M_ENTER_VERBATIM_COMMAND", M_ENTER_VERBATIM_COMMAND, ""},
    {"M_MKDIR_ENTER_NAME", M_MKDIR_ENTER_NAME, ""},
    {"M_ENTER_FIREWALL_USERID", M_ENTER_FIREWALL_USERID, ""},
    {"M_ENTER_FIREWALL_PASSWORD", M_ENTER_FIREWALL_PASSWORD, ""},
    {"M_ENTER_USERID", M_ENTER_USERID, ""},
    {"M_ENTER_PASSWORD", M_ENTER_PASSWORD, ""},
    {"M_ENTER_HOSTNAME", M_ENTER_HOSTNAME, ""},
    {"M_ENTER_DIRECTORY", M_ENTER_DIRECTORY, ""},
    {"M_ENTER_SELECT_FILTER", M_ENTER_SELECT_FILTER, ""},
    {"M_RENAME_LOCAL_FILE", M_RENAME_LOCAL_FILE, ""},
    {"M_ENTER_LOCAL_DIRECTORY", M_ENTER_LOCAL_DIRECTORY, ""},
    {"M_ENTER_SEARCHSTRING", M_ENTER_SEARCHSTRING, ""},
    {"M_ENTER_FILENAME_SAVE", M_ENTER_FILENAME_SAVE, ""},
    {"M_ENTER_RETRIEVE_AS", M_ENTER_RETRIEVE_AS, ""},
    {"M_ENTER_LISTING_FILENAME", M_ENTER_LISTING_FILENAME, ""},
    {"M_ENTER_NEWNAME", M_ENTER_NEWNAME, ""},
    {"M_ENTER_UPLOAD_AS", M_ENTER_UPLOAD_AS, ""},
    {"M_FILE_TO_DOWNLOAD", M_FILE_TO_DOWNLOAD, ""},
    {"M_EDIT1", M_EDIT1, ""},
    {"M_EDIT2", M_EDIT2, ""},
    {"M_EDIT3", M_EDIT3, ""},
    {"M_SITE_EDIT1", M_SITE_EDIT1, ""},
    {"M_SITE_EDIT2", M_SITE_EDIT2, ""},
    {"M_SITE_EDIT3", M_SITE_EDIT3, ""},
    {"M_SITE_EDIT4", M_SITE_EDIT4, ""},
    {"M_SITE_EDIT5", M_SITE_EDIT5, ""},
    {"M_SITE_EDIT6", M_SITE_EDIT6, ""},
    {"M_CONFIRM_COMMAND", M_CONFIRM_COMMAND, ""},
    {"M_USETAB2", M_USETAB2, ""},
    {"M_RESP_CANNOT_RESOLVE", M_RESP_CANNOT_RESOLVE, "s"},
    {"M_RESP_LOOKING_UP", M_RESP_LOOKING_UP, "s"},
    {"M_RESP_TRYING_IP", M_RESP_TRYING_IP, "s"},
    {"M_RESP_FOUND", M_RESP_FOUND, "s"},
    {"M_RESP_NO_SOCKET", M_RESP_NO_SOCKET, ""},
    {"M_RESP_FAILED_TO_CONNECT", M_RESP_FAILED_TO_CONNECT, "d"},
    {"M_RESP_CONNECTED", M_RESP_CONNECTED, "d"},
    {"M_RESP_CLOSING", M_RESP_CLOSING, ""},
    {"M_RESP_LOGIN", M_RESP_LOGIN, "ss"},
    {"M_RESP_TRANSFER_DONE", M_RESP_TRANSFER_DONE, "f"},
    {"M_RESP_INIT_DONE", M_RESP_INIT_DONE, ""},
    {"M_RESP_RETRYING", M_RESP_RETRYING, "D"},
    {"M_RESP_RETRY_ABORTED", M_RESP_RETRY_ABORTED, ""},
    {"M_RESP_TRANSFER_CANCELLED", M_RESP_TRANSFER_CANCELLED, "s"},
    {"M_RESP_TRANSFER_ERROR", M_RESP_TRANSFER_ERROR, "s"},
    {"M_RESP_REGET_ISNT_SUPPORTED", M_RESP_REGET_ISNT_SUPPORTED, ""},
    {"M_RESP_BIND_FAILED", M_RESP_BIND_FAILED, ""},
    {"M_RESP_GETSOCKNAME_FAILED", M_RESP_GETSOCKNAME_FAILED, ""},
    {"M_RESP_LISTEN_FAILED", M_RESP_LISTEN_FAILED, ""},
    {"M_RESP_CANNOT_CONNECT", M_RESP_CANNOT_CONNECT, ""},
    {"M_RESP_CONNECTION_NOT_ESTABLISHED", M_RESP_CONNECTION_NOT_ESTABLISHED, ""},
    {"M_RESP_TRANSFER_SKIPPED", M_RESP_TRANSFER_SKIPPED, "s"},
    {"M_RESP_CONNECTING", M_RESP_CONNECTING, "s"},
    {"M_RESP_CANT_OPEN", M_RESP_CANT_OPEN, "s"},
    {"M_RESP_CANT_CREATE_DIRECTORY", M_RESP_CANT_CREATE_DIRECTORY, "s"},
    {"M_RESP_F9_FOR_MENU", M_RESP_F9_FOR_MENU, ""},
    {"M_TOO_BIG_FOR_INTVIEWER", M_TOO_BIG_FOR_INTVIEWER, "sD"},
    {"M_REALLY_OVERWRITE", M_REALLY_OVERWRITE, "s"},
    {"M_OVERWRITE_RENAME_CANCEL", M_OVERWRITE_RENAME_CANCEL, "sDD"},
    {"M_OVERWRITE_RENAME_CANCEL2", M_OVERWRITE_RENAME_CANCEL2, "sDD"},
    {"M_OVERWRITE_RENAME_CANCEL3", M_OVERWRITE_RENAME_CANCEL3, ""},
    {"M_REALLY_REGET", M_REALLY_REGET, "s"},
    {"M_REGET_RENAME_CANCEL", M_REGET_RENAME_CANCEL, "sDD"},
    {"M_REGET_RENAME_CANCEL2", M_REGET_RENAME_CANCEL2, ""},
    {"M_REALLY_TRANSFER_TO", M_REALLY_TRANSFER_TO, ""},
    {"M_REALLY_DELETE", M_REALLY_DELETE, ""},
    {"M_REALLY_SAVE_BOOKMARK", M_REALLY_SAVE_BOOKMARK, ""},
    {"M_REALLY_EXIT", M_REALLY_EXIT, ""},
    {"M_REALLY_LOGOFF", M_REALLY_LOGOFF, "s"},
    {"M_REALLY_TRANSFER_FROM", M_REALLY_TRANSFER_FROM, ""},
    {"M_REALLY_TRANSFER_FROM_ALLDIRS", M_REALLY_TRANSFER_FROM_ALLDIRS, ""},
    {"M_REREAD_REMOTE_DIR", M_REREAD_REMOTE_DIR, ""},
    {"M_LOGOFF_MARKED", M_LOGOFF_MARKED, "dds"},
    {"M_KEEP_TREE_INTACT", M_KEEP_TREE_INTACT, "dds"},
    {"M_KEEP_TREE2", M_KEEP_TREE2, ""},
    {"M_OVERWRITE_RENAME_CANCEL4", M_OVERWRITE_RENAME_CANCEL4, ""},
    {"M_REGET_RENAME_CANCEL5", M_REGET_RENAME_CANCEL5, ""},
    {"M_WALK_TREE", M_WALK_TREE, "s"},
    {"M_LOAD_DESCRIPTIONS", M_LOAD_DESCRIPTIONS, "s"},
    {"M_DESC_DOWNLOAD_OPTIONS", M_DESC_DOWNLOAD_OPTIONS, ""},
    {"M_SAVE_HISTORY", M_SAVE_HISTORY, ""},
    {"M_HIST_DELETE_DIR", M_HIST_DELETE_DIR, "ss"},
    {"M_HIST_DELETE_SITE", M_HIST_DELETE_SITE, "sd"},
    {"M_WGET_DOWNLOAD_ONE", M_WGET_DOWNLOAD_ONE, "s"},
    {"M_WGET_DOWNLOAD_MANY", M_WGET_DOWNLOAD_MANY, "dds"},
    {"M_WELCOME", M_WELCOME, "s"},
    {"M_DISCONNECTING", M_DISCONNECTING, "s"},
    {"M_EOF_MARK", M_EOF_MARK, ""},
    {"M_CCLINES", M_CCLINES, "d"},
    {"M_BINARY", M_BINARY, ""},
    {"M_ASCII", M_ASCII, ""},
    {"M_TRANSFER_COMPLETED", M_TRANSFER_COMPLETED, ""},
    {"M_HELP_ESC_TO_EXIT", M_HELP_ESC_TO_EXIT, ""},
    {"M_STATUS", M_STATUS, "dDsdD"},
    {"M_STATUS_BIN", M_STATUS_BIN, ""},
    {"M_STATUS_ASC", M_STATUS_ASC, ""},
    {"M_BYTES_RECEIVED", M_BYTES_RECEIVED, "D"},
    {"M_BYTES_REMAIN", M_BYTES_REMAIN, "DD"},
    {"M_CANT_DELETE", M_CANT_DELETE, "s"},
    {"M_YES", M_YES, ""},
    {"M_NO", M_NO, ""},
    {"M_OK", M_OK, ""},
    {"M_CANNOT_OPEN", M_CANNOT_OPEN, "s"},
    {"M_FILE_SAVED", M_FILE_SAVED, ""},
    {"M_LISTING_HEADER", M_LISTING_HEADER, "ss"},
    {"M_LISTING_FOOTER", M_LISTING_FOOTER, "dD"},
    {"M_RENAME_FAILED", M_RENAME_FAILED, "ss"},
    {"M_QUICK_SEARCH", M_QUICK_SEARCH, "s"},
    {"M_LISTING_SAVED", M_LISTING_SAVED, ""},
    {"M_CONNECTION_OK", M_CONNECTION_OK, ""},
    {"M_MARKED_STATISTICS", M_MARKED_STATISTICS, "dds"},
    {"M_KEYPROBE_WELCOME", M_KEYPROBE_WELCOME, ""},
    {"M_NO_TEXT", M_NO_TEXT, ""},
    {"M_NO_MARKED_FILES", M_NO_MARKED_FILES, ""},
    {"M_HAVENT_BEEN_CONNECTED", M_HAVENT_BEEN_CONNECTED, ""},
    {"M_DIRECTORY_LISTING", M_DIRECTORY_LISTING, ""},
    {"M_INFORMATION1", M_INFORMATION1, "ddss"},
    {"M_INFORMATION2", M_INFORMATION2, "ddss"},
    {"M_HIST_HEADER1", M_HIST_HEADER1, "dd"},
    {"M_HIST_HEADER2", M_HIST_HEADER2, "sd"},
    {"M_SELECT_HISTORY", M_SELECT_HISTORY, ""},
    {"M_USAGE0", M_USAGE0, ""},
    {"M_USAGE1", M_USAGE1, ""},
    {"M_USAGE2", M_USAGE2, ""},
    {"M_USAGE3", M_USAGE3, ""},
    {"M_USAGE4", M_USAGE4, ""},
    {"M_USAGE5", M_USAGE5, ""},
    {"M_UNKNOWN_OS", M_UNKNOWN_OS, ""},
    {"M_INI_BUILD_FAILED", M_INI_BUILD_FAILED, ""},
    {"M_EMAIL_NOT_SET", M_EMAIL_NOT_SET, ""},
    {"M_CONNECTION_LOST", M_CONNECTION_LOST, ""},
    {"M_NO_PASV_NOFIREWALLING", M_NO_PASV_NOFIREWALLING, ""},
    {"M_NO_PASV", M_NO_PASV, ""},
    {"M_CANT_CREATE_SEM", M_CANT_CREATE_SEM, ""},
    {"M_PROXY_ISNT_SPECIFIED", M_PROXY_ISNT_SPECIFIED, ""},
    {"M_INCORRECT_FIREWALL", M_INCORRECT_FIREWALL, "d"},
    {"M_CANT_ACCESS_DRIVE", M_CANT_ACCESS_DRIVE, "c"},
    {"M_DIRECTORY_DOESNT_EXIST", M_DIRECTORY_DOESNT_EXIST, "s"},
    {"M_CANT_CREATE_DIRECTORY", M_CANT_CREATE_DIRECTORY, "s"},
    {"M_CANT_LOGIN", M_CANT_LOGIN, ""},
    {"M_FILE_NOT_FOUND", M_FILE_NOT_FOUND, ""},
    {"M_TRANSFER_FAILED", M_TRANSFER_FAILED, "s"},
    {"M_CANNOT_RENAME", M_CANNOT_RENAME, "ss"},
    {"M_CANT_OPEN_FOR_WRITING", M_CANT_OPEN_FOR_WRITING, "s"},
    {"M_UNKNOWN_SERVER_OS", M_UNKNOWN_SERVER_OS, "s"},
    {"M_CANT_READ_FILE", M_CANT_READ_FILE, ""},
    {"M_CANT_GUESS_CURDIR", M_CANT_GUESS_CURDIR, ""},
    {"M_CANT_WRITE_LOGFILE", M_CANT_WRITE_LOGFILE, "s"},
    {"M_CANT_OPEN_FOR_READING", M_CANT_OPEN_FOR_READING, "s"},
    {"M_LARGE_INDEX_FILE", M_LARGE_INDEX_FILE, "ss"},
    {"M_WRONG_KEYNAME", M_WRONG_KEYNAME, "s"},
    {"M_KEYDEF_ERRORS", M_KEYDEF_ERRORS, "d"},
    {"M_CANT_USE_DIR_AS_INDEX_FILE", M_CANT_USE_DIR_AS_INDEX_FILE, "s"},
    {"M_NO_EMAIL_ADDRESS", M_NO_EMAIL_ADDRESS, ""},
    {"M_GUESSED_EMAIL", M_GUESSED_EMAIL, ""},
    {"M_CANT_GUESS_EMAIL", M_CANT_GUESS_EMAIL, ""},
    {"M_ERROR_READING_HISTORY", M_ERROR_READING_HISTORY, "s"},
    {"M_EMPTY_HISTORY", M_EMPTY_HISTORY, "s"},
    {"M_HISTORY_NICKNAME", M_HISTORY_NICKNAME, "s"},
    {"M_PASSWORDED_WGET", M_PASSWORDED_WGET, ""},
    {"M_SENDING_VERBATIM_COMMAND", M_SENDING_VERBATIM_COMMAND, ""},
    {"M_MKDIR_CREATING", M_MKDIR_CREATING, ""},
    {"M_GOING_ROOT", M_GOING_ROOT, ""},
    {"M_GOING_UP", M_GOING_UP, ""},
    {"M_CHANGING_DIR", M_CHANGING_DIR, ""},
    {"M_SENDING_NOOP", M_SENDING_NOOP, ""},
    {"M_QUERYING_DIR", M_QUERYING_DIR, ""},
    {"M_RETRIEVING_FILELIST", M_RETRIEVING_FILELIST, ""},
    {"M_CHANGING_DIRECTORY", M_CHANGING_DIRECTORY, "s"},
    {"M_STARTING_TRANSFER", M_STARTING_TRANSFER, ""},
    {"M_PARSING_LISTING", M_PARSING_LISTING, ""},
    {"M_PROCESSING_HISTORY1", M_PROCESSING_HISTORY1, "d"},
    {"M_PROCESSING_HISTORY2", M_PROCESSING_HISTORY2, "dd"},
    {"M_READING_HISTORY_FILE", M_READING_HISTORY_FILE, "d"},
    {"M_WRITING_HISTORY_FILE", M_WRITING_HISTORY_FILE, "d"},
    {"M_FATAL_LOADING_VORN_INI", M_FATAL_LOADING_VORN_INI, "s"},
    {"M_INI_UNREADABLE", M_INI_UNREADABLE, ""},
    {"M_INI_CONFIG_VERSION", M_INI_CONFIG_VERSION, "sss"},
    {"M_INI_CANT_FIND_VORN_I", M_INI_CANT_FIND_VORN_I, "ss"},
    {"M_INI_UPDATE", M_INI_UPDATE, "ss"},
    {"M_INI_UPDATING", M_INI_UPDATING, "ss"},
    {"M_INI_CANT_OPEN_READ", M_INI_CANT_OPEN_READ, "s"},
    {"M_INI_WRONG_ENTRY", M_INI_WRONG_ENTRY, "s"},
    {"M_INI_CANT_RENAME", M_INI_CANT_RENAME, "ss"},
    {"M_INI_BACKUP", M_INI_BACKUP, "ss"},
    {"M_INI_CANT_OPEN_WRITE", M_INI_CANT_OPEN_WRITE, "s"},
    {"M_INI_UPDATING_ENTRY", M_INI_UPDATING_ENTRY, "s"},
    {"M_INI_FINISHED", M_INI_FINISHED, ""},
    {"M_DOWNLOADING", M_DOWNLOADING, ""},
    {"M_UPLOADING", M_UPLOADING, ""},
    {"M_NOT_CONNECTED", M_NOT_CONNECTED, ""},
    {"M_CONNECTING", M_CONNECTING, "s"},
    {"M_DOWNLOADING1", M_DOWNLOADING1, "sdf"},
    {"M_UPLOADING1", M_UPLOADING1, "sdf"},
    {"M_HLP_MAIN", M_HLP_MAIN, ""},
    {"M_HLP_LINEIN", M_HLP_LINEIN, ""},
    {"M_HLP_CC", M_HLP_CC, ""},
    {"M_HLP_DIR_RAW", M_HLP_DIR_RAW, ""},
    {"M_HLP_VIEWER", M_HLP_VIEWER, ""},
    {"M_HLP_LOCAL_PARSED", M_HLP_LOCAL_PARSED, ""},
    {"M_HLP_SHORT", M_HLP_SHORT, ""},
    {"M_HLP_BOOKMARK1", M_HLP_BOOKMARK1, ""},
    {"M_HLP_BOOKMARK2", M_HLP_BOOKMARK2, ""},
    {"M_HLP_UNDEFINED", M_HLP_UNDEFINED, ""},
    {"M_HLP_HISTORY", M_HLP_HISTORY, ""},
    {"M_HLP_USING_MENU", M_HLP_USING_MENU, ""},
    {"M_TRANSFER_IMAGE01", M_TRANSFER_IMAGE01, ""},
    {"M_TRANSFER_IMAGE02", M_TRANSFER_IMAGE02, ""},
    {"M_TRANSFER_IMAGE03", M_TRANSFER_IMAGE03, ""},
    {"M_TRANSFER_IMAGE04", M_TRANSFER_IMAGE04, ""},
    {"M_TRANSFER_IMAGE05", M_TRANSFER_IMAGE05, ""},
    {"M_TRANSFER_IMAGE06", M_TRANSFER_IMAGE06, ""},
    {"M_TRANSFER_IMAGE07", M_TRANSFER_IMAGE07, ""},
    {"M_TRANSFER_IMAGE08", M_TRANSFER_IMAGE08, ""},
    {"M_TRANSFER_IMAGE09", M_TRANSFER_IMAGE09, ""},
    {"M_TRANSFER_IMAGE10", M_TRANSFER_IMAGE10, ""},
    {"M_TRANSFER_IMAGE11", M_TRANSFER_IMAGE11, ""},
    {"M_TRANSFER_IMAGE12", M_TRANSFER_IMAGE12, ""},
    {"M_TRANSFER_IMAGE13", M_TRANSFER_IMAGE13, ""},
    {"M_TRANSFER_IMAGE14", M_TRANSFER_IMAGE14, ""},
    {"M_FOLDER_FULL", M_FOLDER_FULL, "sd"},
    {"M_BOOKMARK_UNFIT", M_BOOKMARK_UNFIT, "s"},
    {"M_CANTWRITE_HISTORY", M_CANTWRITE_HISTORY, "s"},
    {"M_BAD_BOOKMARK_LINES", M_BAD_BOOKMARK_LINES, "ds"},
    {"M_DELETE_MARKED", M_DELETE_MARKED, "d"},
    {"M_DELETE_NAMED", M_DELETE_NAMED, "s"},
    {"M_DELETE_FAILED", M_DELETE_FAILED, "ss"},
    {"M_NAME_NOT_SENDABLE", M_NAME_NOT_SENDABLE, "s"},
    {"M_SERVER_SAID", M_SERVER_SAID, "s"},
    {"M_ERROR_TRANSFERRING_FILE", M_ERROR_TRANSFERRING_FILE, "s"},
    {"M_NOT_REGULAR_FILE", M_NOT_REGULAR_FILE, "s"},
    {"M_CANT_RUN", M_CANT_RUN, "s"},
    {"M_MORE_FAILURES", M_MORE_FAILURES, "d"},
    {"M_SYSTEM_SAID", M_SYSTEM_SAID, "s"},
    {"M_CANT_READ_LOCAL", M_CANT_READ_LOCAL, "s"},
    {"M_RESP_WAIT_STOPPED", M_RESP_WAIT_STOPPED, ""},
    {"M_RESP_REPLY_TOO_LONG", M_RESP_REPLY_TOO_LONG, "d"},
    {"M_RESP_TOO_LONG", M_RESP_TOO_LONG, "sD"},
    {"M_LISTING_NOT_READ", M_LISTING_NOT_READ, "s"},
    {"M_URL_TOO_LONG", M_URL_TOO_LONG, "sdddd"},
    {"M_URL_BAD_PORT", M_URL_BAD_PORT, "d"},
    {"M_CMDFILE_LINE", M_CMDFILE_LINE, "ds"},
    {"M_RESP_TRANSFER_TALLY", M_RESP_TRANSFER_TALLY, "ddd"},
    {"M_TRANSFER_TALLY", M_TRANSFER_TALLY, "ddd"},
    {"M_TRANSFER_FAILED_KEY", M_TRANSFER_FAILED_KEY, "s"},
    {"M_TRANSFER_SKIPPED_KEY", M_TRANSFER_SKIPPED_KEY, "s"},
    {"M_TRANSFER_STOPPED_KEY", M_TRANSFER_STOPPED_KEY, "s"},
    {"M_RESP_FAILED_NAME", M_RESP_FAILED_NAME, "s"},
    {"M_NOTE_CWD_REFUSED", M_NOTE_CWD_REFUSED, "ss"},
    {"M_NOTE_START_DIR_REFUSED", M_NOTE_START_DIR_REFUSED, "ss"},
    {"M_NOTE_REFUSED", M_NOTE_REFUSED, "ss"},
    {"M_NOTE_LOGIN_REFUSED", M_NOTE_LOGIN_REFUSED, "s"},
    {"M_STATUS2", M_STATUS2, "dssds"},
    {"M_DOWNLOADING2", M_DOWNLOADING2, "sds"},
    {"M_UPLOADING2", M_UPLOADING2, "sds"},
    {"M_TRANSFER_TALLY_STOPPED", M_TRANSFER_TALLY_STOPPED, "ddd"},
    {"M_UNKNOWN_OPTION", M_UNKNOWN_OPTION, "s"},
    {"M_OPTION_NEEDS_ARG", M_OPTION_NEEDS_ARG, "s"},
    {"M_USAGE_HELP", M_USAGE_HELP, ""},
    {"M_SCHEME_UNSUPPORTED", M_SCHEME_UNSUPPORTED, "s"},
    {"M_RESP_POOL_LEFT", M_RESP_POOL_LEFT, "s"},
    {"M_FIRST_SCREEN_HINT", M_FIRST_SCREEN_HINT, ""},
    {"M_RESP_DIR_REFUSED", M_RESP_DIR_REFUSED, "s"},
    {"M_RESP_TYPE_REFUSED", M_RESP_TYPE_REFUSED, ""},
    {"M_RESP_RESUME_MISMATCH", M_RESP_RESUME_MISMATCH, "s"},
    {"M_RESP_NAME_TAKEN", M_RESP_NAME_TAKEN, "s"},
    {"M_RESP_BAD_NAME", M_RESP_BAD_NAME, "s"},
    {"M_URL_CONTROL", M_URL_CONTROL, "s"},
    {"M_RESP_POOL_NO_LOGIN", M_RESP_POOL_NO_LOGIN, "d"},
};

// Frame entries and their two ASCII replacement sets.
struct FrameDef {
    // Message number, used as the index into the slots.
    int num;
    const char *set1;
    const char *set2;
};
// The position of a row here is also its index in Catalogue::frame_original, so the order ties the
// two arrays together.
const FrameDef kFrames[] = {
    {M_HBAR, "-", "-"}, {M_VBAR, "|", " "}, {M_FILLED, "X", "X"},      {M_SEMIFILLED, ".", "."},
    {M_LU, "/", "-"},   {M_RU, "\\", "-"},  {M_LD, "\\", "-"},         {M_RD, "/", "-"},
    {M_LT, ">", "-"},   {M_RT, "<", "-"},   {M_PLACEHOLDER, " ", " "},
};
constexpr int kFrameCount = sizeof kFrames / sizeof kFrames[0];

// The slots do not own their text: they point into `texts`, at the placeholder or at the literals
// of kFrames.
struct Catalogue {
    const char *slot[kMessageSlots];
    // The frame texts as the language file gave them, kept apart because select_frame_set
    // overwrites the slots and must be able to go back.
    const char *frame_original[kFrameCount];
    // A deque is needed here: push_back leaves existing strings where they are. In a vector a
    // reallocation would move them, and a short string keeps its characters inside the object, so
    // slots would point at freed memory.
    std::deque<std::string> texts;  // owns every text; never shrinks while slots point in
};
Catalogue g_cat;
// Set once the slots have been filled for the first time; reset_messages does not clear it.
bool g_cat_ready = false;

// Makes lookups work before any language file is read: the zeroed slots are null pointers, and
// readers expect a real string in each.
void ensure_ready() {
    if (g_cat_ready) return;
    for (auto &s : g_cat.slot) s = kPlaceholder;
    for (auto &s : g_cat.frame_original) s = kPlaceholder;
    g_cat_ready = true;
}

// Linear search with exact case; null for an identifier that is not in the table.
const MsgDef *find_def(std::string_view name) {
    for (const MsgDef &d : kMessages) {
        if (name == d.name) return &d;
    }
    return nullptr;
}

// Type classes of printf arguments as they travel through varargs.
enum ArgClass { ARG_STR, ARG_INT, ARG_LONG, ARG_DOUBLE };

// Maps a letter of MsgDef's argument list to the type a caller really passes. Characters and short
// integers are promoted to int in varargs, so 'c' shares a class with 'd' and 'u'.
ArgClass class_of_signature(char c) {
    switch (c) {
        case 's':
            return ARG_STR;
        case 'D':
        case 'U':
            return ARG_LONG;
        case 'f':
            return ARG_DOUBLE;
        default:
            return ARG_INT;  // 'c', 'd', 'u'
    }
}

// Wording for error messages, with a sample conversion the translator can copy.
const char *describe(ArgClass c) {
    switch (c) {
        case ARG_STR:
            return "a text (%s)";
        case ARG_INT:
            return "an integer (%d)";
        case ARG_LONG:
            return "a 64-bit integer (%lld)";
        case ARG_DOUBLE:
            return "a decimal number (%f)";
    }
    return "";
}

// Text that goes into an error message: control characters replaced, cut to
// 90 bytes plus "..." when longer than 100, never inside a UTF-8 sequence.
std::string shown_rest(std::string_view rest) {
    std::string out;
    if (rest.size() > 100) {
        size_t cut = 90;
        while (cut > 0 && (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80) cut--;
        // With a three-byte character at bytes 89 to 91, byte 90 is a continuation byte, so the
        // cut moves back to 89 and the whole character is left out. A text of exactly 100 bytes is
        // shown in full.
        out.assign(rest.substr(0, cut));
        out += "...";
    } else {
        out.assign(rest);
    }
    for (char &c : out) {
        // Bytes from 128 up stay as they are, so UTF-8 text remains readable in the message.
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    }
    return out;
}

// The language file joined into one line, with the file line of every byte.
struct Joined {
    // Every kept file line, each followed by one space.
    std::string text;
    std::vector<int> line_of;  // line number for each byte of text
    int line_at(size_t pos) const {
        // Protects the index below, which would wrap around on an empty vector.
        if (line_of.empty()) return 1;
        // A position at or past the end is reported as the last kept line.
        return line_of[pos < line_of.size() ? pos : line_of.size() - 1];
    }
};

// Lets the parser work on one string in which a group, or even a quoted text, may run over several
// file lines. The line break inside such a text becomes a single space, while blanks at the start
// of the next line are kept.
Joined join_lines(std::string_view file) {
    Joined j;
    j.text.reserve(file.size() + 16);
    int line = 0;
    size_t pos = 0;
    while (pos < file.size()) {
        size_t end = file.find('\n', pos);
        if (end == std::string_view::npos) end = file.size();
        std::string_view l = file.substr(pos, end - pos);
        // Counted before any line is dropped, so that the numbers in error messages agree with the
        // file.
        line++;
        pos = end + 1;
        // A comment needs its '#' in the first column. Such lines vanish even in the middle of a
        // group.
        if (!l.empty() && l[0] == '#') continue;
        while (!l.empty() && (l.back() == ' ' || l.back() == '\t' || l.back() == '\r')) {
            l.remove_suffix(1);
        }
        if (l.empty()) continue;
        j.text.append(l);
        j.text.push_back(' ');
        // One entry more than the line is long, for the space added above. text and line_of must
        // stay equally long, or errors would name the wrong line.
        j.line_of.insert(j.line_of.end(), l.size() + 1, line);
    }
    return j;
}

// Looks back one byte only, so a quote after two backslashes still counts as escaped.
bool escaped(std::string_view t, size_t i) {
    return i > 0 && t[i - 1] == '\\';
}

}  // namespace

std::span<const MsgDef> message_table() {
    return kMessages;
}

// The pointer stays good until the catalogue is reset or reloaded, and is not null for any n: a
// number out of range gives the placeholder, like a text that was not loaded.
const char *message(int n) {
    ensure_ready();
    if (n < 0 || n >= kMessageSlots) return kPlaceholder;
    return g_cat.slot[n];
}

// Decodes the first UTF-8 character of a text, as needed for the frame characters. Malformed input
// gives U+FFFD.
char32_t message_char(int n) {
    const unsigned char *s = reinterpret_cast<const unsigned char *>(message(n));
    // Covers the empty text too: its terminating zero is returned as 0.
    if (s[0] < 0x80) return s[0];
    int len = (s[0] >= 0xF0) ? 4 : (s[0] >= 0xE0) ? 3 : (s[0] >= 0xC0) ? 2 : 0;
    // A length of 0 means that the text starts with a continuation byte, 0x80 to 0xBF; bytes from
    // 0xF8 up start no UTF-8 sequence.
    if (len == 0 || s[0] >= 0xF8) return 0xFFFD;
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. The bytes E2 94 80 give 2, then 0x94, then 0x2500.
    char32_t cp = s[0] & (0x3F >> (len - 1));
    for (int i = 1; i < len; i++) {
        // Also stops at the terminating zero, so a sequence cut short is not read past its end.
        if ((s[i] & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    return cp;
}

// The format is a catalogue text, checked against the arguments its callers pass when the
// language file is read (check_conversions), so the compiler cannot see it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
std::string msgf(int n, ...) {
    // The arguments must have the types listed for n in kMessages: a 'D' needs a 64-bit integer,
    // and a plain int there would be read wrongly. An unset text has no conversions, so its
    // arguments are ignored.
    const char *fmt = message(n);
    va_list ap;
    va_start(ap, n);
    va_list copy;
    // The first vsnprintf uses up ap; a second pass over the arguments needs its own copy, made
    // beforehand.
    va_copy(copy, ap);
    char small[512];
    int len = vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    std::string out;
    // A formatting failure gives an empty string, not a partial text.
    if (len < 0) {
        va_end(copy);
        return out;
    }
    // len leaves out the terminating zero, so 511 bytes still fit in the array and 512 do not.
    if (static_cast<size_t>(len) < sizeof small) {
        out.assign(small, static_cast<size_t>(len));
    } else {
        // One byte more for the zero that vsnprintf writes; the resize after the call removes it
        // again.
        out.resize(static_cast<size_t>(len) + 1);
        vsnprintf(out.data(), out.size(), fmt, copy);
        out.resize(static_cast<size_t>(len));
    }
    va_end(copy);
    return out;
}
#pragma GCC diagnostic pop

// "Got %s of %lld bytes (100%%)" asks for a text and a 64-bit integer.
int check_conversions(std::string_view text, const char *args, std::string *why) {
    // `want` is the index of the argument the next conversion takes. Arguments are matched
    // strictly in order, since positions such as "%1$s" are refused further down.
    size_t want = 0, have = 0;
    // The count must agree exactly. A text whose list is empty may hold no conversion, so a
    // literal percent sign has to be written "%%" there as well.
    size_t nargs = std::string_view(args).size();
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '%') continue;
        size_t start = i++;
        // "%%" prints a percent sign and takes no argument; i stands on the second one, which the
        // loop then steps over.
        if (i < text.size() && text[i] == '%') continue;
        while (i < text.size() &&
               std::string_view("-+ #0'").find(text[i]) != std::string_view::npos)
            i++;
        // Widths and precisions stay small: a huge one would make a gigabyte of text.
        size_t digits = 0, precision_digits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') i++, digits++;
        if (i < text.size() && text[i] == '.') {
            i++;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') i++, precision_digits++;
        }
        // Up to 999 passes, 1000 is refused. A '*' is not read as a width, which would use up an
        // argument; it reaches the conversion test and fails there.
        if (digits > 3 || precision_digits > 3) {
            *why = "the width or precision of \"" + shown_rest(text.substr(start, i - start)) +
                   "\" is too large";
            return 1;
        }
        int longs = 0;
        bool shorts = false, big = false;
        while (i < text.size() &&
               std::string_view("hlLqjzt").find(text[i]) != std::string_view::npos) {
            // The modifiers l, j, z and t all count as long; h is noted apart because it is
            // allowed for integers but not for texts or decimals.
            if (text[i] == 'h')
                shorts = true;
            else if (text[i] == 'L' || text[i] == 'q')
                big = true;
            else
                longs++;
            i++;
        }
        // The piece quoted in messages, from the percent sign to the conversion letter, or to the
        // end of the text when no letter follows.
        std::string spec(text.substr(start, (i < text.size() ? i + 1 : i) - start));
        // A lone '%' at the end of a text, as in "100%", ends up here.
        if (i >= text.size()) {
            *why = "the text ends inside the conversion \"" + shown_rest(spec) + "\"";
            return 1;
        }
        char conv = text[i];
        ArgClass cls;
        // Modifiers are refused because "%ls" would read the argument as wide characters.
        if (conv == 's' && longs == 0 && !shorts && !big) {
            cls = ARG_STR;
        } else if (std::string_view("diuxXoc").find(conv) != std::string_view::npos && !big &&
                   !(conv == 'c' && (longs || shorts))) {
            // "%hd" stays an int, as a short is promoted when passed; "%ld", "%lld" and "%zu" are
            // all taken as 64-bit.
            cls = longs ? ARG_LONG : ARG_INT;
        } else if (std::string_view("fFeEgGaA").find(conv) != std::string_view::npos && !big &&
                   !shorts) {
            // "%lf" equals "%f" in printf and is accepted. "%Lf" is refused above, since it
            // expects a long double and the program passes a double.
            cls = ARG_DOUBLE;
        } else {
            *why = "the conversion \"" + shown_rest(spec) + "\" is not allowed in this text";
            return 1;
        }
        have++;
        // Checked before args[want] is read, which would otherwise run past the end of the list.
        if (want >= nargs) {
            *why = "the conversion \"" + shown_rest(spec) +
                   "\" has no argument: the program passes " + std::to_string(nargs) +
                   (nargs == 1 ? " value" : " values");
            return 1;
        }
        ArgClass expect = class_of_signature(args[want]);
        // A mismatch would make vsnprintf read the wrong kind of value, for example an integer
        // taken as a string address. "%d" for a 'D' argument is refused as well.
        if (cls != expect) {
            char buf[160];
            // snprintf cuts a long message to the buffer. The expected type is appended to the
            // string afterwards, so it is not lost in the cut.
            snprintf(buf, sizeof buf,
                     "conversion %zu \"%s\" does not match the value the program passes, ",
                     want + 1, shown_rest(spec).c_str());
            *why = buf;
            *why += describe(expect);
            return 1;
        }
        want++;
    }
    // Unused arguments are an error too. With the list "sD" the text "%s done" has one conversion
    // against two values, and the message goes on to list both expected kinds.
    if (have < nargs) {
        *why = "the text has " + std::to_string(have) + " conversions, the program passes " +
               std::to_string(nargs) + ": ";
        for (size_t k = 0; k < nargs; k++) {
            if (k) *why += ", ";
            *why += describe(class_of_signature(args[k]));
        }
        return 1;
    }
    return 0;
}

// Returns the catalogue to its unloaded state; pointers obtained from message() earlier must not
// be used after this call.
void reset_messages() {
    ensure_ready();
    for (auto &s : g_cat.slot) s = kPlaceholder;
    for (auto &s : g_cat.frame_original) s = kPlaceholder;
    // Done last: the slots have been turned away from these strings before the strings are
    // destroyed.
    g_cat.texts.clear();
}

// Switches the frame characters in place. Call it after loading, since a load resets the slots and
// undoes the choice.
void select_frame_set(int set) {
    ensure_ready();
    for (int i = 0; i < kFrameCount; i++) {
        const FrameDef &f = kFrames[i];
        if (set == 1) {
            g_cat.slot[f.num] = f.set1;
        } else if (set == 2) {
            g_cat.slot[f.num] = f.set2;
        } else {
            // A number other than 1 or 2 brings back the language file's own characters. They are
            // read from the saved copy, so sets can be switched back and forth.
            g_cat.slot[f.num] = g_cat.frame_original[i];
        }
    }
}

// {M_OK "OK"} {M_USAGE0 "line one" "line two"}
int parse_language(std::string_view file_text, const std::string &file, std::string *why) {
    // Runs even when the parse fails later. After an error the catalogue holds the texts stored up
    // to that point and the placeholder elsewhere.
    reset_messages();
    // t refers to j.text, so j must outlive the views cut from t, and it must not be changed
    // during the parse.
    Joined j = join_lines(file_text);
    std::string_view t = j.text;
    // Builds the message and supplies the return value 1. `at` is a position in the joined text,
    // which line_at turns back into a file line.
    auto fail = [&](size_t at, const char *what, std::string_view rest) {
        *why = file + ":" + std::to_string(j.line_at(at)) +
               ": error parsing language file: " + what + shown_rest(rest) + "\n";
        return 1;
    };
    size_t pos = 0;
    for (;;) {
        while (pos < t.size() && t[pos] == ' ') pos++;
        if (pos >= t.size()) break;
        // Between groups nothing but spaces may appear.
        if (t[pos] != '{') return fail(pos, "stray text outside group:", t.substr(pos));
        // The group ends at the first '}' outside quotes.
        size_t open = pos, end = std::string_view::npos;
        bool quoted = false;
        for (size_t i = open + 1; i < t.size(); i++) {
            char c = t[i];
            // Braces inside quotes are plain text. A forgotten quote therefore shows up late: in
            // {M_OK "OK} {M_NO "No"} the quoting is inverted from there on, no closing brace is
            // seen, and the error is reported for the M_OK group.
            if (c == '"' && !escaped(t, i)) {
                quoted = !quoted;
            } else if (!quoted && c == '}' && !escaped(t, i)) {
                end = i;
                break;
            } else if (!quoted && c == '{') {
                // Groups do not nest, so an opening brace here usually means that the previous
                // group was not closed.
                return fail(i, "stray { in :", t.substr(open));
            }
        }
        if (end == std::string_view::npos) return fail(open, "no matching } for :", t.substr(open));
        std::string_view g = t.substr(0, end);  // positions stay those of t
        size_t p = open + 1;
        while (p < end && g[p] == ' ') p++;
        // Only spaces stood between the braces.
        if (p >= end) return fail(open, "empty group: ", t.substr(open));
        size_t id_start = p;
        while (p < end && g[p] != ' ' && g[p] != '"') p++;
        // {M_OK} ends up here, as the name runs up to the brace. {M_OK } passes this test and
        // fails below for having no value.
        if (p >= end) {
            return fail(id_start, "no delimiting space after variable name: ", t.substr(id_start));
        }
        std::string_view id = g.substr(id_start, p - id_start);
        std::string value;
        // Number of quoted texts seen in this group.
        int values = 0;
        for (;;) {
            while (p < end && g[p] == ' ') p++;
            if (p >= end) break;
            // After the name, a group may hold quoted texts and spaces only.
            if (g[p] != '"')
                return fail(p, "value does not start with double quote: ", t.substr(p));
            size_t q = p + 1;
            while (q < end && !(g[q] == '"' && !escaped(g, q))) q++;
            // The opening quote has no partner before the end of the group.
            if (q >= end) return fail(p, "ending quote is missing: ", t.substr(p));
            // Several quoted texts become lines of one message: "line one" "line two" is stored
            // with a newline between them and none at the end.
            if (values++) value.push_back('\n');
            // Copied byte for byte between the quotes; the backslash of an escaped quote stays in
            // the text.
            value.append(g.substr(p + 1, q - p - 1));
            p = q + 1;
        }
        if (values == 0) return fail(id_start, "no value has been specified for ", id);
        const MsgDef *def = find_def(id);
        if (!def) return fail(id_start, "bogus variable: ", id);
        // A slot that no longer holds the placeholder was filled by an earlier group, as the parse
        // started from a reset catalogue.
        if (std::string_view(g_cat.slot[def->num]) != kPlaceholder) {
            return fail(id_start, "duplicated variable: ", id);
        }
        std::string fault;
        // The check comes before storing, so msgf does not get to see a format that disagrees with
        // its arguments.
        if (check_conversions(value, def->args, &fault) != 0) {
            *why = file + ":" + std::to_string(j.line_at(id_start)) +
                   ": error in language file: " + def->name + ": " + fault + "\n";
            return 1;
        }
        g_cat.texts.push_back(std::move(value));
        // The address is taken from the stored string, not from `value`: moving a short string
        // copies its characters to another place.
        g_cat.slot[def->num] = g_cat.texts.back().c_str();
        pos = end + 1;
    }
    // Goes through the table in its own order and reports the first required text that was not
    // set. Optional ones may stay unset here; load_messages fills them afterwards.
    for (const MsgDef &d : kMessages) {
        if (std::string_view(g_cat.slot[d.num]) == kPlaceholder && !message_optional(d.num)) {
            *why = file + ": " + d.name + " is missing\n";
            return 1;
        }
    }
    // Saved now, while the slots still hold the file's own frame texts and before select_frame_set
    // can replace them.
    for (int i = 0; i < kFrameCount; i++) g_cat.frame_original[i] = g_cat.slot[kFrames[i].num];
    return 0;
}

// Relies on the numbering: texts from kFirstLaterMessage up may be absent from a language file,
// all lower ones are required. A new text needs a number in the upper range if older language
// files are to keep loading.
bool message_optional(int num) {
    return num >= kFirstLaterMessage;
}

namespace {

// Texts added after 1.41 that the language file lacks are taken from the shipped English
// catalogue; the texts already loaded stay where they are (a deque never moves them).
void fill_later_texts(const std::string &english) {
    std::vector<int> missing;
    for (const MsgDef &d : kMessages)
        if (message_optional(d.num) && std::string_view(g_cat.slot[d.num]) == kPlaceholder)
            missing.push_back(d.num);
    // Saves reading the English file when the language file is complete.
    if (missing.empty()) return;
    std::string text, why;
    // Not an error: without the English file the texts concerned go on reading "undefined".
    if (load_file(english, &text) < 0) return;
    // parse_language works on the global catalogue only, so the loaded one is set aside here and
    // put back below. Moving the deque hands over its storage, so the copied slot pointers stay
    // valid.
    Catalogue mine = std::move(g_cat);
    g_cat = Catalogue{};
    std::vector<std::string> found;
    bool read = parse_language(text, english, &why) == 0;
    // Copied into strings of their own, because the English catalogue is destroyed when the loaded
    // one is moved back. If the English file does not parse, none of its texts is used.
    for (int num : missing) found.push_back(read ? g_cat.slot[num] : kPlaceholder);
    g_cat = std::move(mine);
    for (size_t i = 0; i < missing.size(); i++) {
        g_cat.texts.push_back(found[i]);
        // The list `missing` and the list `found` run in parallel, so index i names the slot for
        // text i.
        g_cat.slot[missing[i]] = g_cat.texts.back().c_str();
    }
}

}  // namespace

int load_messages(const std::string &prog_dir, const std::string &user_dir, std::string *why) {
    // Done before the search, so that after a failed load message() gives the placeholder and not
    // texts of a former language.
    reset_messages();
    std::string lang;
    if (const char *env = getenv("VORN_LANG")) lang = env;
    while (!lang.empty() && (lang.back() == ' ' || lang.back() == '\t')) lang.pop_back();
    // An unset variable and one made up of blanks both select English.
    if (lang.empty()) lang = "english";
    // The language names a file: no path separators or dots may steer it elsewhere.
    bool plain = true;
    // Letters, digits, '_' and '-' pass, so "de-AT" is accepted while "../de" is not looked up at
    // all and fails with the message below.
    for (char c : lang) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-')) {
            plain = false;
        }
    }
    std::string name = lang + ".nls";
    auto join = [](std::string dir, const std::string &leaf) {
        // An empty directory adds no slash, which would turn the name into a path from the root;
        // the bare name is then relative to the current directory.
        if (!dir.empty() && dir.back() != '/') dir.push_back('/');
        return dir + leaf;
    };
    // Searched in this order, so a file in the user's directory takes precedence over the one
    // shipped with the program.
    const std::string places[] = {join(user_dir, name), join(join(user_dir, "nls"), name),
                                  join(prog_dir, name), join(join(prog_dir, "nls"), name)};
    // The name shown if nothing is found: the last place tried, or the bare file name when no
    // place was tried.
    std::string found, last = plain ? places[3] : name;
    if (plain) {
        for (const std::string &p : places) {
            struct stat st;
            // A directory or an unreadable file of that name does not end the search; the next
            // place gets its turn.
            if (stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), R_OK) == 0) {
                found = p;
                break;
            }
        }
    }
    if (found.empty()) {
        *why = "\nFailed to load \"" + shown_rest(last) + "\"\nfor '" + shown_rest(lang) +
               "' language.\n";
        return 1;
    }
    std::string text;
    int fd = open(found.c_str(), O_RDONLY | O_CLOEXEC);
    // The file can vanish or change between the test above and this call, so the result needs its
    // own check.
    if (fd < 0) {
        *why = "\nFailed to load \"" + found + "\"\nfor '" + lang + "' language.\n";
        return 1;
    }
    char block[8192];
    for (;;) {
        ssize_t n = read(fd, block, sizeof block);
        // A signal interrupted the read before any data arrived; try again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(block, static_cast<size_t>(n));
    }
    close(fd);
    // An error in the chosen file is final: the remaining places are not tried, and `why` already
    // holds the file and the reason.
    if (parse_language(text, found, why) != 0) return 1;
    // Must follow the parse, since it fills just the optional slots that the language file left
    // unset. It reports nothing, so the load counts as successful either way.
    fill_later_texts(join(prog_dir, "english.nls"));
    return 0;
}

}  // namespace vorn
