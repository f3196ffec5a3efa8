// TLS of the FTP connections: securing the control connection and judging its certificate
// (verified, stored by the user, or asked about), protecting each data connection with the
// control connection's session, and the file of certificates the user trusts always.
#pragma once

#include <string>
#include <string_view>

#include "base/outcome.h"
#include "ftp/transport.h"

namespace vorn {

// Runs the handshake on the control connection of the current site and accepts its
// certificate: verified, stored for this host and port, trusted once in this session, or
// (interactive runs only) trusted by the user when asked. Failed with the reason in the
// control-connection log; a certificate other than the stored one is always refused.
Outcome tls_secure_control();

// Protects a data connection after the server's 1xx reply, resuming the control connection's
// session; its certificate must be the control connection's. Returns 0, or 1 with *why set.
int tls_protect_data(Conn *data, std::string *why);

// The file of certificates trusted always: "<user_dir>/tls-trust", mode 0600.
std::string trust_file_path();

// The stored fingerprint of host and port in the text of that file; 1 found, 0 not.
int trust_lookup(std::string_view text, std::string_view host, int port, std::string *fingerprint);
// The text with the entry of host and port set to fingerprint (others kept as they are).
std::string trust_put(std::string_view text, std::string_view host, int port,
                      std::string_view fingerprint);
// Writes the text to path atomically, mode 0600, never through a link (write_private_file);
// the directory must exist. 0, or 1 with *why.
int trust_save(const std::string &path, const std::string &text, std::string *why);

}  // namespace vorn
