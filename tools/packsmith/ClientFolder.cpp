#include "ClientFolder.h"

#include "Platform/Utf.h"

#include <algorithm>
#include <stdexcept>

namespace {

bool is_valid_utf8(const std::string &text) {
    return platform::to_utf8(platform::to_utf16(text)) == text;
}

bool same_folder(const std::filesystem::path &a, const std::filesystem::path &b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec);
}

SourceFile describe(const std::filesystem::directory_entry &entry, const std::filesystem::path &folder) {
    SourceFile file;
    file.relative = entry.path().lexically_relative(folder).generic_string();
    if (!is_valid_utf8(file.relative))
        throw std::runtime_error(entry.path().string() + ": the name is not UTF-8");
    file.list_path = to_list_path(file.relative);
    file.disk_path = entry.path();
    file.size = entry.file_size();
    return file;
}

}  // namespace

std::string to_list_path(std::string relative) {
    std::replace(relative.begin(), relative.end(), '/', '\\');
    return relative;
}

std::vector<SourceFile> scan_client_folder(const std::filesystem::path &folder, const std::filesystem::path &skip) {
    std::vector<SourceFile> files;
    for (auto it = std::filesystem::recursive_directory_iterator(folder); it != std::filesystem::recursive_directory_iterator();
         ++it) {
        if (it->is_directory() && same_folder(it->path(), skip)) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) files.push_back(describe(*it, folder));
    }
    std::sort(files.begin(), files.end(),
              [](const SourceFile &a, const SourceFile &b) { return a.list_path < b.list_path; });
    return files;
}
