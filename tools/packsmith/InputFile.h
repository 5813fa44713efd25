#pragma once
// Files that the operator names on the command line. A folder, a device or a
// missing file is reported in words instead of reading as empty or failing
// half-way.
#include <string>

namespace packsmith {

// Why `path` is not a regular file that can be read, or an empty text.
std::string check_input_file(const std::string &path);

// Reads the whole of `path` into `content`. Returns an empty text on success,
// otherwise why it could not be read.
std::string read_input_file(const std::string &path, std::string &content);

}  // namespace packsmith
