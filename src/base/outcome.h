// The one vocabulary of results the engine (listing, ftp, store, ops) hands upwards:
// how a command, a navigation step or a transfer ended. Every layer tells the same
// thing by the same name, so "lost" never means "failed" somewhere else.
#pragma once

namespace vorn {

enum class [[nodiscard]] Outcome : int{
    done = 0,
    skipped,  // left out: by the user, by the unattended rules, or the local file unusable
    failed,   // no socket, bind or address; data lost; refused at the end
    refused,  // the server said no (a CWD, a LIST with options, a RETR)
    lost,     // the control connection went away and could not be brought back
    stopped,  // the user stopped it (Esc, q), or the local disk is full
};

// A short English word for logs and tests ("done", "lost").
const char *outcome_name(Outcome o);

inline bool ok(Outcome o) {
    return o == Outcome::done;
}

// Drops an outcome on purpose where the caller has nothing to do with it.
inline void ignore(Outcome) {}

}  // namespace vorn
