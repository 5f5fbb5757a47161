// The logins the kernel accepts, read from a file that only its owner may
// read (never from the command line, which every user of the machine can
// see), and the check of a CONNECT's user and cryptname against them.
//
// File format: one login per line, the user name and the password
// separated by blanks; a line with a user alone is a login with a blank
// password; empty lines and lines that begin with '#' are skipped. Names
// and passwords have 1 to 18 characters and no blanks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Login {
  std::string user;
  std::string password;  // "" for a blank password
};

// Reads the logins file. Refuses (false, with a message) a file that is
// not a regular file, that group or others may read or write, or that
// holds a malformed line.
bool read_logins(const std::string& path, std::vector<Login>* out, std::string* error);

// Whether the 18-character user field (trailing blanks ignored) and the
// 24-byte cryptname of a CONNECT order name one of the logins. A user or
// password the driver upper-cased still matches the login's own; a login
// with a blank password also takes the unscrambled blank field (24 zero
// bytes or 24 blanks) that the client sends when no password is given.
bool login_matches(const std::vector<Login>& logins, const std::string& user,
                   const uint8_t cryptname[24]);

// The login that login_matches finds, or a null pointer.
const Login* matching_login(const std::vector<Login>& logins, const std::string& user,
                            const uint8_t cryptname[24]);
