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
; A value that is missing or cannot be read takes its default.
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

; Shell command that starts the external downloader; %s 