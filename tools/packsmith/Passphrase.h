#pragma once
// The passphrase of a secret key: typed on the terminal without echo when
// standard input is one, otherwise the first line of standard input, so that
// scripts and tests can pipe it in.
#include <string>

namespace packsmith {

// Asks once, with `prompt` on stderr when on a terminal. Throws
// std::runtime_error when standard input ends before a line.
std::string ask_passphrase(const std::string &prompt);

// For a new key: on a terminal asked twice, and the two must agree. Throws
// std::runtime_error when they differ or when the passphrase is empty.
std::string ask_new_passphrase();

}  // namespace packsmith
