/*
 * Names and recognises the launcher's own files, splitting a path at its last '/' or '\' into a
 * folder part and a file name.
 */
#include "Protocol/LauncherState.h"

namespace protocol::launcher_state {

namespace {

// Returns the offset just past the last separator, or 0 when there is none.
std::size_t name_start(std::string_view path) {
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string_view::npos ? 0 : separator + 1;
}

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

// "Data/a.pak" with ".update-staged" gives "Data/" + "." + "a.pak" + the suffix; a path with no
// separator gives ".a.pak.update-staged".
std::string beside(std::string_view path, std::string_view suffix) {
    const std::size_t name = name_start(path);
    std::string out(path.substr(0, name));
    out += '.';
    out += path.substr(name);
    out += suffix;
    return out;
}

bool is_kept_beside(std::string_view name) {
    // ".X.update-staged": a dot, at least one character of the file's name, the suffix.
    for (std::string_view suffix : {staged_suffix, resume_suffix, set_aside_suffix})
        if (name.size() > suffix.size() + 1 && name.front() == '.' && ends_with(name, suffix)) return true;
    return false;
}

bool is_state_file(std::string_view path) {
    const std::size_t name_at = name_start(path);
    const std::string_view name = path.substr(name_at);
    // The root files count only with no separator, so "Data/data.dat" is not one.
    if (name_at == 0)
        for (std::string_view root_file : {stored_time_name, list_time_name, update_script_name, lock_name})
            if (name == root_file) return true;
    // Files kept beside another file count in any folder.
    return is_kept_beside(name);
}

}  // namespace protocol::launcher_state
