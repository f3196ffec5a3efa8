// The message catalogue: every text the user reads, addressed by an M_ identifier
// and filled once at start from a language file that the user may replace.
// Each text is a printf format whose conversions are checked against the arguments
// its callers pass before the file is accepted.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vorn {

// Identifiers and their slot numbers; numbers not listed name no message.
enum Msg : int {
    M_JAN = 0,
    M_FEB = 1,
    M_MAR = 2,
    M_APR = 3,
    M_MAY = 4,
    M_JUN = 5,
    M_JUL = 6,
    M_AUG = 7,
    M_SEP = 8,
    M_OCT = 9,
    M_NOV = 10,
    M_DEC = 11,
    M_HBAR = 20,
    M_VBAR = 21,
    M_FILLED = 22,
    M_SEMIFILLED = 23,
    M_LU = 24,
    M_RU = 25,
    M_LD = 26,
    M_RD = 27,
    M_LT = 28,
    M_RT = 29,
    M_PLACEHOLDER = 30,
    M_CANTOPENBOOKMARKS1 = 101,
    M_CANTOPENBOOKMARKS2 = 102,
    M_CANTOPENBOOKMARKS3 = 103,
    M_NO_BOOKMARKS = 104,
    M_EMPTY_BOOKMARKSLIST = 105,
    M_DELETE_BOOKMARK = 106,
    M_INSERT_BOOKMARK1 = 107,
    M_INSERT_BOOKMARK2 = 108,
    M_INSERT_BOOKMARK3 = 109,
    M_CURRENT_BOOKMARKS = 110,
    M_BOOKMARKS_CHANGED = 111,
    M_BAD_BOOKMARK_ENTRY = 112,
    M_DEFAULT_BMK_FOLDER = 113,
    M_BOOKMARK_FORMAT = 114,
    M_ENTER_DESC = 115,
    M_FOLDER_TITLE = 116,
    M_DELETE_BOOKMARK1 = 117,
    M_NAME_FOLDER = 118,
    M_DELETE_NONEMPTY_FOLDER = 119,
    M_ENTER_FOLDER_TITLE = 120,
    M_SELECT_FOLDER = 121,
    M_ALREADY_BOOKMARKED = 122,
    M_BOOKMARK_NICKNAME = 123,
    M_SELECT_BOOKMARK = 124,
    M_USETAB = 201,
    M_CHOOSEDRIVE = 202,
    M_SELECT_DIRECTORY = 203,
    M_ENTER_VERBATIM_COMMAND = 204,
    M_MKDIR_ENTER_NAME = 205,
    M_ENTER_FIREWALL_USERID = 206,
    M_ENTER_FIREWALL_PASSWORD = 207,
    M_ENTER_USERID = 208,
    M_ENTER_PASSWORD = 209,
    M_ENTER_HOSTNAME = 210,
    M_ENTER_DIRECTORY = 211,
    M_ENTER_SELECT_FILTER = 212,
    M_RENAME_LOCAL_FILE = 213,
    M_ENTER_LOCAL_DIRECTORY = 214,
    M_ENTER_SEARCHSTRING = 215,
    M_ENTER_FILENAME_SAVE = 216,
    M_ENTER_RETRIEVE_AS = 217,
    M_ENTER_LISTING_FILENAME = 218,
    M_ENTER_NEWNAME = 219,
    M_ENTER_UPLOAD_AS = 220,
    M_FILE_TO_DOWNLOAD = 221,
    M_EDIT1 = 222,
    M_EDIT2 = 223,
    M_EDIT3 = 224,
    M_SITE_EDIT1 = 225,
    M_SITE_EDIT2 = 226,
    M_SITE_EDIT3 = 227,
    M_SITE_EDIT4 = 228,
    M_SITE_EDIT5 = 229,
    M_SITE_EDIT6 = 230,
    M_CONFIRM_COMMAND = 231,
    M_USETAB2 = 232,
    M_RESP_CANNOT_RESOLVE = 301,
    M_RESP_LOOKING_UP = 302,
    M_RESP_TRYING_IP = 303,
    M_RESP_FOUND = 304,
    M_RESP_NO_SOCKET = 305,
    M_RESP_FAILED_TO_CONNECT = 306,
    M_RESP_CONNECTED = 307,
    M_RESP_CLOSING = 308,
    M_RESP_LOGIN = 309,
    M_RESP_TRANSFER_DONE = 310,
    M_RESP_INIT_DONE = 311,
    M_RESP_RETRYING = 312,
    M_RESP_RETRY_ABORTED = 313,
    M_RESP_TRANSFER_CANCELLED = 314,
    M_RESP_TRANSFER_ERROR = 315,
    M_RESP_REGET_ISNT_SUPPORTED = 316,
    M_RESP_BIND_FAILED = 317,
    M_RESP_GETSOCKNAME_FAILED = 318,
    M_RESP_LISTEN_FAILED = 319,
    M_RESP_CANNOT_CONNECT = 320,
    M_RESP_CONNECTION_NOT_ESTABLISHED = 321,
    M_RESP_TRANSFER_SKIPPED = 322,
    M_RESP_CONNECTING = 323,
    M_RESP_CANT_OPEN = 324,
    M_RESP_CANT_CREATE_DIRECTORY = 325,
    M_RESP_F9_FOR_MENU = 326,
    M_TOO_BIG_FOR_INTVIEWER = 401,
    M_REALLY_OVERWRITE = 402,
    M_OVERWRITE_RENAME_CANCEL = 403,
    M_OVERWRITE_RENAME_CANCEL2 = 404,
    M_OVERWRITE_RENAME_CANCEL3 = 405,
    M_REALLY_REGET = 406,
    M_REGET_RENAME_CANCEL = 407,
    M_REGET_RENAME_CANCEL2 = 408,
    M_REALLY_TRANSFER_TO = 409,
    M_REALLY_DELETE = 410,
    M_REALLY_SAVE_BOOKMARK = 411,
    M_REALLY_EXIT = 412,
    M_REALLY_LOGOFF = 413,
    M_REALLY_TRANSFER_FROM = 414,
    M_REALLY_TRANSFER_FROM_ALLDIRS = 415,
    M_REREAD_REMOTE_DIR = 416,
    M_LOGOFF_MARKED = 417,
    M_KEEP_TREE_INTACT = 418,
    M_KEEP_TREE2 = 419,
    M_OVERWRITE_RENAME_CANCEL4 = 420,
    M_REGET_RENAME_CANCEL5 = 421,
    M_WALK_TREE = 422,
    M_LOAD_DESCRIPTIONS = 423,
    M_DESC_DOWNLOAD_OPTIONS = 424,
    M_SAVE_HISTORY = 425,
    M_HIST_DELETE_DIR = 426,
    M_HIST_DELETE_SITE = 427,
    M_WGET_DOWNLOAD_ONE = 428,
    M_WGET_DOWNLOAD_MANY = 429,
    M_WELCOME = 502,
    M_DISCONNECTING = 503,
    M_EOF_MARK = 504,
    M_CCLINES = 507,
    M_BINARY = 508,
    M_ASCII = 509,
    M_TRANSFER_COMPLETED = 510,
    M_HELP_ESC_TO_EXIT = 511,
    M_STATUS = 512,
    M_STATUS_BIN = 513,
    M_STATUS_ASC = 514,
    M_BYTES_RECEIVED = 515,
    M_BYTES_REMAIN = 516,
    M_CANT_DELETE = 517,
    M_YES = 518,
    M_NO = 519,
    M_OK = 520,
    M_CANNOT_OPEN = 521,
    M_FILE_SAVED = 522,
    M_LISTING_HEADER = 523,
    M_LISTING_FOOTER = 524,
    M_RENAME_FAILED = 525,
    M_QUICK_SEARCH = 526,
    M_LISTING_SAVED = 527,
    M_CONNECTION_OK = 528,
    M_MARKED_STATISTICS = 529,
    M_KEYPROBE_WELCOME = 530,
    M_NO_TEXT = 531,
    M_NO_MARKED_FILES = 532,
    M_HAVENT_BEEN_CONNECTED = 533,
    M_DIRECTORY_LISTING = 534,
    M_INFORMATION1 = 535,
    M_INFORMATION2 = 536,
    M_HIST_HEADER1 = 537,
    M_HIST_HEADER2 = 538,
    M_SELECT_HISTORY = 539,
    M_USAGE0 = 540,
    M_USAGE1 = 541,
    M_USAGE2 = 542,
    M_USAGE3 = 543,
    M_USAGE4 = 544,
    M_USAGE5 = 545,
    M_UNKNOWN_OS = 601,
    M_INI_BUILD_FAILED = 603,
    M_EMAIL_NOT_SET = 604,
    M_CONNECTION_LOST = 605,
    M_NO_PASV_NOFIREWALLING = 606,
    M_NO_PASV = 607,
    M_CANT_CREATE_SEM = 608,
    M_PROXY_ISNT_SPECIFIED = 610,
    M_INCORRECT_FIREWALL = 611,
    M_CANT_ACCESS_DRIVE = 612,
    M_DIRECTORY_DOESNT_EXIST = 613,
    M_CANT_CREATE_DIRECTORY = 614,
    M_CANT_LOGIN = 615,
    M_FILE_NOT_FOUND = 616,
    M_TRANSFER_FAILED = 617,
    M_CANNOT_RENAME = 618,
    M_CANT_OPEN_FOR_WRITING = 619,
    M_UNKNOWN_SERVER_OS = 621,
    M_CANT_READ_FILE = 622,
    M_CANT_GUESS_CURDIR = 623,
    M_CANT_WRITE_LOGFILE = 624,
    M_CANT_OPEN_FOR_READING = 625,
    M_LARGE_INDEX_FILE = 626,
    M_WRONG_KEYNAME = 628,
    M_KEYDEF_ERRORS = 629,
    M_CANT_USE_DIR_AS_INDEX_FILE = 630,
    M_NO_EMAIL_ADDRESS = 631,
    M_GUESSED_EMAIL = 632,
    M_CANT_GUESS_EMAIL = 633,
    M_ERROR_READING_HISTORY = 634,
    M_EMPTY_HISTORY = 635,
    M_HISTORY_NICKNAME = 636,
    M_PASSWORDED_WGET = 637,
    M_SENDING_VERBATIM_COMMAND = 701,
    M_MKDIR_CREATING = 704,
    M_GOING_ROOT = 705,
    M_GOING_UP = 706,
    M_CHANGING_DIR = 707,
    M_SENDING_NOOP = 708,
    M_QUERYING_DIR = 709,
    M_RETRIEVING_FILELIST = 710,
    M_CHANGING_DIRECTORY = 712,
    M_STARTING_TRANSFER = 714,
    M_PARSING_LISTING = 715,
    M_PROCESSING_HISTORY1 = 716,
    M_PROCESSING_HISTORY2 = 717,
    M_READING_HISTORY_FILE = 718,
    M_WRITING_HISTORY_FILE = 719,
    M_FATAL_LOADING_VORN_INI = 801,
    M_INI_UNREADABLE = 802,
    M_INI_CONFIG_VERSION = 803,
    M_INI_CANT_FIND_VORN_I = 804,
    M_INI_UPDATE = 805,
    M_INI_UPDATING = 806,
    M_INI_CANT_OPEN_READ = 807,
    M_INI_WRONG_ENTRY = 808,
    M_INI_CANT_RENAME = 809,
    M_INI_BACKUP = 810,
    M_INI_CANT_OPEN_WRITE = 811,
    M_INI_UPDATING_ENTRY = 812,
    M_INI_FINISHED = 813,
    M_DOWNLOADING = 901,
    M_UPLOADING = 902,
    M_NOT_CONNECTED = 903,
    M_CONNECTING = 904,
    M_DOWNLOADING1 = 905,
    M_UPLOADING1 = 906,
    M_HLP_MAIN = 1000,
    M_HLP_LINEIN = 1001,
    M_HLP_CC = 1002,
    M_HLP_DIR_RAW = 1005,
    M_HLP_VIEWER = 1008,
    M_HLP_LOCAL_PARSED = 1009,
    M_HLP_SHORT = 1010,
    M_HLP_BOOKMARK1 = 1011,
    M_HLP_BOOKMARK2 = 1012,
    M_HLP_UNDEFINED = 1013,
    M_HLP_HISTORY = 1014,
    M_HLP_USING_MENU = 1016,
    M_TRANSFER_IMAGE01 = 1101,
    M_TRANSFER_IMAGE02 = 1102,
    M_TRANSFER_IMAGE03 = 1103,
    M_TRANSFER_IMAGE04 = 1104,
    M_TRANSFER_IMAGE05 = 1105,
    M_TRANSFER_IMAGE06 = 1106,
    M_TRANSFER_IMAGE07 = 1107,
    M_TRANSFER_IMAGE08 = 1108,
    M_TRANSFER_IMAGE09 = 1109,
    M_TRANSFER_IMAGE10 = 1110,
    M_TRANSFER_IMAGE11 = 1111,
    M_TRANSFER_IMAGE12 = 1112,
    M_TRANSFER_IMAGE13 = 1113,
    M_TRANSFER_IMAGE14 = 1114,
    // Texts added after 1.41, from kFirstLaterMessage (a language file may lack them; the
    // English text stands in). Bookmarks and history.
    M_FOLDER_FULL = 2000,
    M_BOOKMARK_UNFIT = 2001,
    M_CANTWRITE_HISTORY = 2002,
    M_BAD_BOOKMARK_LINES = 2003,
    // File operations.
    M_DELETE_MARKED = 2100,
    M_DELETE_NAMED = 2101,
    M_DELETE_FAILED = 2102,
    M_NAME_NOT_SENDABLE = 2103,
    M_SERVER_SAID = 2104,
    M_ERROR_TRANSFERRING_FILE = 2105,
    M_NOT_REGULAR_FILE = 2106,
    M_CANT_RUN = 2107,
    M_MORE_FAILURES = 2108,
    M_SYSTEM_SAID = 2109,
    M_CANT_READ_LOCAL = 2110,
    // Waits for the server.
    M_RESP_WAIT_STOPPED = 2300,
    M_RESP_REPLY_TOO_LONG = 2301,
    M_RESP_TOO_LONG = 2302,
    M_LISTING_NOT_READ = 2303,
};

// Identifiers of texts added after 1.41 are numbered from kFirstLaterMessage up.
constexpr int kFirstLaterMessage = 2000;
constexpr int kMessageSlots = 4000;

// One identifier of the catalogue. `args` lists, in order, the conversions its
// callers pass: 's' const char *, 'c' int shown as a character, 'd' int,
// 'u' unsigned (also %x, %o), 'D' int64_t (%lld or %ld), 'U' uint64_t (%llu,
// %lu, %llx). "" means the text is printed as it is and must hold no conversion
// other than %%.
struct MsgDef {
    const char *name;
    int num;
    const char *args;
};

// The whole catalogue, in the order the loader checks for missing texts.
std::span<const MsgDef> message_table();

// The current text of slot n; "undefined" for a slot without text or out of range.
const char *message(int n);

// The first character (a Unicode code point) of slot n, for frame and bar glyphs.
char32_t message_char(int n);

// Formats message n with printf rules. The arguments must be those listed in the
// table for n; the loader guarantees the text asks for no others.
std::string msgf(int n, ...);

// Finds the language file (VORN_LANG, else "english"; "<lang>.nls" in the user
// directory, its "nls" subdirectory, the program directory, its "nls"
// subdirectory), announces it on standard error and loads it. Returns 0, or 1
// with the complete fatal message in *why (the caller prints it and exits 1).
int load_messages(const std::string &prog_dir, const std::string &user_dir, std::string *why);

// Parses the text of a language file into the catalogue, replacing what it held.
// `file` names the file in messages. Returns 0, or 1 with the message in *why.
int parse_language(std::string_view text, const std::string &file, std::string *why);

// Checks that `text` asks for exactly the conversions `args` (see MsgDef).
// Returns 0, or 1 with the fault in *why.
int check_conversions(std::string_view text, const char *args, std::string *why);

// Replaces the texts of the frame entries (M_HBAR .. M_PLACEHOLDER) by the ASCII
// set 1 or 2, or puts back those of the language file for any other value; the
// originals are kept aside so that a later call can always restore them.
void select_frame_set(int set);

// Clears the catalogue back to "undefined" everywhere (tests, reload).
void reset_messages();

// Whether a language file may lack the text: texts added after 1.41 (numbered from
// kFirstLaterMessage) may, since a user's own or translated file written for 1.41 has none of
// them, and the English text of the shipped catalogue stands in; every text of 1.41 must be
// there.
bool message_optional(int num);

}  // namespace vorn
