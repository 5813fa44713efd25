/*
 * Checks a named file with stat before opening it, so that a folder, a device or a missing path
 * gets a reason in words. read_input_file runs that check first and then reads the whole file in
 * binary. Every failure comes back as text, never as an exception.
 */
#include "InputFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace packsmith {

std::string check_input_file(const std::string &path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return "cannot read " + path + ": " + std::strerror(errno);
    if (S_ISDIR(info.st_mode)) return path + " is a folder, not a file";
    if (!S_ISREG(info.st_mode)) return path + " is not a regular file";
    return {};
}

std::string read_input_file(const std::string &path, std::string &content) {
    if (std::string why = check_input_file(path); !why.empty()) return why;
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot read " + path + ": " + std::strerror(errno);
    // Binary mode keeps the bytes as they are; an empty file gives empty content and succeeds.
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return "cannot read " + path + ": " + std::strerror(errno);
    return {};
}

}  // namespace packsmith
