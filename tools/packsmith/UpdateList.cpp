/*
 * Reads an update list back from disk and stages a new one beside it. Any read or parse failure is
 * rethrown with the file's path in front, and the new list's text goes to a ".partial" file handed
 * back as a PendingFile that names both paths.
 */
#include "UpdateList.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace packsmith {

namespace {

std::runtime_error list_error(const std::filesystem::path &file, const std::string &what) {
    return std::runtime_error(file.string() + ": " + what);
}

}  // namespace

UpdateList read_update_list(const std::filesystem::path &file) {
    if (!std::filesystem::exists(file)) return {};
    std::ifstream in(file, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    // Reading to the end sets eofbit along with failbit, so only a stream that failed before
    // reaching the end counts as unreadable.
    if (!in && !in.eof()) throw list_error(file, "cannot read");
    try {
        return protocol::read_entries(text);
    } catch (const std::runtime_error &error) {
        throw list_error(file, error.what());
    }
}

PendingFile stage_update_list(const std::filesystem::path &file, const UpdateList &list) {
    std::filesystem::path temporary = file;
    temporary += ".partial";
    PendingFile pending(temporary, file);
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << protocol::list_text(list);
    out.flush();
    if (!out) throw list_error(temporary, "cannot write");
    return pending;
}

}  // namespace packsmith
