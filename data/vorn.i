; vorn settings file.
;
; vorn reads this file at start; the menu item that edits the settings opens
; it in your editor (text-editor) and reads it again afterwards.
;
; Syntax: [section] headers, then lines of the form  key = value.  A line
; that starts with a semicolon is a comment. Every setting below is shown
; commented out with its default value: remove the semicolon and change the
; value to use another one. Yes/no settings take yes, no, on, off, 1 or 0.
; A value that holds a comma or an equals sign must be put in double quotes.
; A value that is missing, empty or unreadable takes its default.
;
; When a new version of vorn brings a new template, vorn offers to update
; this file: your active lines are carried into the new template and the old
; file is kept as vorn.ini.001 (then .002, ...).

[options]

; Write a debug log to debug/vorn.dbg.<pid> in the user directory.
;debug = no

; Ring the bell when a transfer of marked files ends.
;transfer-bell = yes

; Ring the bell after a successful login.
;login-bell = yes

; Wait for a key after a transfer of marked files.
;transfer-pause = yes

; Append every completed transfer to the transfer log.
;log-transfers = yes

; Do not ask again when saving a bookmark for a host that has one.
;save-bookmark-at-logoff = no

; Show the control connection while commands are sent.
;auto-switch-to-control = no

; Remote sort: 0 none, 1 name, 2 extension, 3 size, 4 time; negative reverses.
;default-sort = 1

; Panel display mode: 1 names only, 2 columns.
;default-dir-mode = 2

; Give downloaded files the remote modification time.
;preserve-timestamp = yes

; Show server details in the bookmark list.
;bmk-show-server-info = yes

; Local sort, coded as default-sort.
;default-local-sort = 1

; Seconds to wait before retrying a failed login; 0 never retries.
;login-retry = 300

; Fetch file descriptions (index files) on entering a directory.
;auto-fetch-descriptions = yes

; Ask before fetching a description file larger than this many kilobytes.
;desc-size-warn = 50

; Ask before fetching a description file expected to take longer (seconds).
;desc-time-warn = 25

; Kept for older files; has no effect.
;description-indentation = 4

; Look up the name of a host given as a numeric address.
;dns-lookup = no

; First action: 1 anonymous login, 2 bookmarks, 3 history, 4 named login, 5 menu, 0 none.
;start-prompt = 5

; Frames: 0 the language file's lines, 1 ASCII / \ | -, 2 ASCII - only.
;pseudographics = 0

; Use the English menu file whatever the language.
;english-menu = no

; Menu start: -1 the bar alone, 0 or more open that pull-down at once.
;menu-open-submenu = 0

; Give downloaded files lower-case local names.
;lowercase-names = no

; Monochrome screen (the options -m and -c override it).
;monochrome = no

; Kept for older files; has no effect.
;use_termcap1 = yes

; Allow handing URLs that carry a password to the downloader.
;enable-passworded-wget = no

; Shell command that starts the external downloader; %s is the URL list file.
;launch-wget = wget -a wget.log -i %s >/dev/null 2>&1 &

; Right enters the directory under the cursor, Left goes up.
;lynx-navigation-keys = no

; Date layout of AS/400 listings (1 to 5), restored at every connection.
;as400-date-format = 3

; Offer a URL from the clipboard when opening a URL.
;autopaste-url = yes

; Ask the server to follow links in listings (LIST -L).
;dereference-links = yes

; Ask the server to list dot files (LIST -a).
;show-dotted = yes

; External viewer; empty: $PAGER, else less.
;text-viewer =

; External editor; empty: $VISUAL, else $EDITOR, else vi.
;text-editor =

; Local file that collects the descriptions of downloaded files.
;description-file =

; Transfer log; default vorn.fls in the user directory.
;log-transfers-name =

; Bookmarks file; default vorn.bmk in the user directory.
;bookmarks-file =

; Local directory made current at start.
;default-download-path =

; Version of the program this file belongs to.
version = 1.41

[network]

; User id of anonymous logins.
;anonymous-name = anonymous

; Password of anonymous logins; empty: your user name @ this host.
;anonymous-password =

; FTP port when a site names none.
;default-port = 21

; Seconds without data before a transfer counts as stalled.
;network-timeout = 180

; Largest directory listing read, in megabytes; a longer one is abandoned.
;max-listing-mb = 1024

; Connections that download or upload the marked files of a command at once; 1: one.
;parallel-transfers = 4

; Encryption of ftp:// sites: auto (when the server offers it), require, off.
;tls = auto

; FTP host that update-vorn looks for new versions on; empty: none.
;update-server =

[firewalling]

; Firewall or proxy in the way; with any type but 0 vorn connects to
; firewall-host at firewall-port: 1 logs in to the firewall, then sends
; SITE host; 2 logs in to the firewall, then sends USER user@host; 3 sends
; USER user@host only; 4 sends OPEN host, then USER. 0 means none.
;firewall-type = 0

; Open data connections in passive mode (no: active, with PORT).
;use-PASV-mode = yes

; Firewall types 2 and 3: the other form of the user command.
;fwbug1 = no

; Host name of the firewall.
;firewall-host =

; User id on the firewall.
;firewall-login =

; Password on the firewall (kept in this file in the clear).
;firewall-password =

; Port of the firewall.
;firewall-port = 21

[history]

; Keep a history of visited sites.
;active = yes

; Store passwords in the history, scrambled as in the bookmarks file (not encrypted).
;keep-passwords = no

; Record every visited directory, not only sites.
;record-everything = yes

; Most entries kept in the history.
;entries-watermark = 5000

; Most sites kept in the history.
;sites-watermark = 5000

; Most entries per site; default 500, or 50 when record-everything is off.
;persite-watermark = 500

; History file; default vorn.hst in the user directory.
;history-file =

[bookmarks]

; Store passwords in bookmarks, scrambled (scramble bound 745): obfuscation, not
; encryption; anyone who can read the file can recover them.
;enable-passwords-in-bookmarks = no

[keys]

; Key bindings. Each line names an action and the keys that run it: the
; line  download = f5, d, ctrl-q  binds F5, the capital D and Ctrl-Q to
; download. Letters name capital
; letters: lower-case letters are kept for the quick search of the panels.
; Key names are those that keyprobe shows: a to z, 0 to 9, f1 to f12,
; ctrl-a, alt-x, shift-f5, ctrl-f3, alt-f10, up, down, left, right, pgup,
; pgdn, home, end, insert, delete, enter, esc, tab, space, backspace, and
; names of signs such as plus, minus, asterisk, slash, backslash, lessthan,
; greaterthan, questionmark, lrbracket ([) and rrbracket (]).
;
; A binding here replaces the built-in one of that key. Binding a key to
; nothing frees it:  nothing = ctrl-z.  Some keys also have a second,
; built-in binding that shows through when their first one is freed:
;   shift-f1 main-help; shift-f5 upload; alt-f3 view-ext;
;   alt-f5 download-all-dirs; ctrl-f1 context-sensitive-help;
;   ctrl-f3 sort-name; ctrl-f4 sort-ext; ctrl-f5 sort-time; ctrl-f6 sort-size;
;   ctrl-f7 sort-unsort; ctrl-f8 sort-reverse; alt-c change-directory;
;   alt-d download-byname; alt-f useflags; alt-i information;
;   alt-n no-operation; alt-o load-descriptions; alt-s save-listing;
;   alt-q quote; ctrl-right scroll-10-right; ctrl-left scroll-10-left;
;   ctrl-pgdn enter-directory; ctrl-pgup go-up; ctrl-backslash go-root;
;   ctrl-numplus select-all; ctrl-numminus deselect-all;
;   alt-numplus select-alldirs; alt-numminus deselect-alldirs
;
; The lines below show the built-in keys of every action.

;nothing =
;context-sensitive-help = f1, questionmark
;main-help = H
;concise-help = K
;scroll-10-right = greaterthan
;scroll-10-left = lessthan
;show-version = ctrl-w
;enter-menu = f9, ctrl-f
;bookmarks = ctrl-b
;login-anonymous = ctrl-l
;login-named = ctrl-n
;logoff = ctrl-k
;exit = f10
;information = I
;edit-inifile =
;history = f2, ctrl-e
;open-url = L
;change-transfer-mode = ctrl-t
;no-operation = A
;useflags = F
;quote = Q
;switch-to-cc = space
;switch-local-remote = tab
;directory-mode-switch = ctrl-p
;hide-descriptions = ctrl-o
;save-bookmark = f4, B
;screen-redraw =
;download = f5, D
;upload = f6, U
;download-all-dirs = ctrl-d
;upload-all-dirs = ctrl-u
;download-byname = G
;save-listing =
;download-wget = W
;view-int = f3, ctrl-v
;view-ext = V
;delete = f8, delete
;mkdir = f7, ctrl-g
;rename = R
;search =
;repeat-search =
;sort-name = N
;sort-ext = X
;sort-time = T
;sort-size = S
;sort-unsort = Y
;sort-reverse = E
;reread = ctrl-r
;enter-directory = rrbracket
;go-root = backslash
;go-up = lrbracket
;change-directory = C
;change-local-drive = Z
;load-descriptions = O
;select-all = ctrl-a
;deselect-all = ctrl-x
;select = M, insert
;select-by-filter = plus
;deselect-by-filter = minus
;invert-selection = asterisk
;select-alldirs =
;deselect-alldirs = ctrl-y
;update-vorn =

[colours]

; Colours of the screen elements, each two hexadecimal digits: first the
; background, then the foreground. The digits are
;   0 black  1 blue  2 green  3 cyan  4 red  5 magenta  6 brown  7 grey
;   8 dark grey  9 light blue  A light green  B light cyan  C light red
;   D light magenta  E yellow  F white
; so  dir = 1E  shows directories in yellow on blue. A monochrome screen
; (monochrome = yes, or the option -m) ignores this section.

;pointer-marked-dir = 3A
;pointer-marked = 3E
;pointer-dir = 31
;pointer = 30
;pointer-desc = 30
;marked-dir = 0A
;marked = 0E
;dir = 02
;regular-file = 07
;file-description = 06
;background = 07
;status = 17
;status-local = 1F
;transfer-status = 17
;help = 30
;dialog-box-text = 17
;dialog-box-text-warn = 47
;dialog-box-selected = 70
;dialog-box-entryfield = 30
;controlconn-header = 17
;controlconn-respline = 07
;controlconn-command = 0A
;controlconn-comment = 0C
;bookmark-background = 70
;bookmark-pointer = 30
;bookmark-hostpath = 74
;bookmark-hostpath-pointer = 34
;viewer-text = 07
;viewer-header = 30
;viewer-foundtext = 0C
;menu-main = 70
;menu-main-disabled = 78
;menu-main-hotkey = 7C
;menu-cursor = 07
;menu-cursor-hotkey = 0A
;menu-cursor-disabled = 08
