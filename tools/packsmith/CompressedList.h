#pragma once
// files.xml.gz beside files.xml, for web servers that send a stored compressed
// copy to clients that accept one (nginx's gzip_static): a list of 100,000
// entries shrinks about tenfold.
#include <filesystem>
#include <string_view>

// Writes `text` gzip-compressed to `file` through a temporary file and a rename.
void write_gzip_copy(const std::filesystem::path &file, std::string_view text);
