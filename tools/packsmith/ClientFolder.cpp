/*
 * Walks a client folder into the list publish works from. FolderScan descends from the folder and
 * follows links only when they stay inside it. It records each regular file with its list path,
 * size and execute bits, and throws on anything the launchers and servers could not take.
 * scan_client_folder then sorts the files by list path and refuses any two names that fold to one.
 * The scan keeps a stack of the real paths of the folders it is inside, which both the loop check
 * and the real path of the next folder rely on.
 */
#include "ClientFolder.h"

#include "Platform/Utf.h"
#include "Protocol/CaseFold.h"
#include "Protocol/PathRule.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace packsmith {

namespace fs = std::filesystem;

namespace {

std::runtime_error refusal(const fs::path &path, const std::string &why) {
    return std::runtime_error(path.string() + ": " + why);
}

bool is_valid_utf8(const std::string &text) {
    // The text counts as UTF-8 only if the round trip through UTF-16 gives it back unchanged.
    return platform::to_utf8(platform::to_utf16(text)) == text;
}

bool same_folder(const fs::path &a, const fs::path &b) {
    std::error_code ec;
    // An error counts as not the same, so a `skip` that does not exist leaves nothing out.
    return fs::equivalent(a, b, ec);
}

bool lies_within(const fs::path &folder, const fs::path &path) {
    // Compares whole path components, so /a/bc does not lie within /a/b. Both paths given here are
    // canonical.
    auto [folder_end, path_at] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return folder_end == folder.end();
}

std::string kind_of(fs::file_type type) {
    switch (type) {
    case fs::file_type::fifo: return "a named pipe";
    case fs::file_type::socket: return "a socket";
    case fs::file_type::block:
    case fs::file_type::character: return "a device";
    default: return "neither a file nor a folder";
    }
}

class FolderScan {
public:
    // fs::canonical throws if the folder cannot be resolved, before any walk begins.
    FolderScan(const fs::path &folder, const fs::path &skip) : folder_(folder), root_(fs::canonical(folder)), skip_(skip) {}

    std::vector<SourceFile> run() {
        enter(folder_, root_);
        return std::move(files_);
    }

private:
    void enter(const fs::path &disk_folder, const fs::path &real_folder) {
        open_folders_.push_back(real_folder);
        // Entries come in directory order; scan_client_folder sorts them afterwards.
        for (const fs::directory_entry &entry : fs::directory_iterator(disk_folder)) visit(entry);
        open_folders_.pop_back();
    }

    void visit(const fs::directory_entry &entry) {
        const fs::path &path = entry.path();
        const std::string name = path.filename().string();
        if (name.find('\\') != std::string::npos)
            throw refusal(path, "a backslash in a name, where the update list separates folders");
        fs::path real = path;
        fs::file_status status = entry.symlink_status();
        const bool link = fs::is_symlink(status);
        if (link) {
            std::error_code ec;
            // canonical follows every link in a chain, so a link to a link is judged by where it
            // finally lands.
            real = fs::canonical(path, ec);
            if (ec) throw refusal(path, "a symbolic link that leads nowhere");
            if (!lies_within(root_, real)) throw refusal(path, "a symbolic link that leads outside the client folder");
            // From here on the target's status decides what the entry is, while the entry keeps
            // the link's path and name.
            status = fs::status(real);
        }
        if (fs::is_regular_file(status)) {
            files_.push_back(describe(path, fs::file_size(real), status.permissions()));
        } else if (fs::is_directory(status)) {
            // Comparing with equivalent recognises `skip` however it is spelled, so the update
            // tree's own files are never listed.
            if (same_folder(path, skip_)) return;
            // A folder already on the stack means the path leads back into a folder that is being
            // walked.
            if (std::find(open_folders_.begin(), open_folders_.end(), real) != open_folders_.end())
                throw refusal(path, "a symbolic link to a folder that holds it");
            // For a plain folder, the real path is the parent's real path plus the name, which
            // spares a canonical call.
            enter(path, link ? real : open_folders_.back() / name);
        } else {
            throw refusal(path, (link ? "a symbolic link to " : "") + kind_of(status.type()) +
                                    ", which cannot be published");
        }
    }

    SourceFile describe(const fs::path &path, std::uint64_t size, fs::perms permissions) const {
        SourceFile file;
        // lexically_relative against the folder as given works because every path walked was built
        // on that same folder_ prefix.
        file.relative = path.lexically_relative(folder_).generic_string();
        if (!is_valid_utf8(file.relative)) throw refusal(path, "the name is not UTF-8");
        file.list_path = to_list_path(file.relative);
        // Players are on Windows: a tree they cannot hold is an operator's error.
        if (protocol::PathProblem problem = protocol::windows_path_problem_utf8(file.list_path);
            problem != protocol::PathProblem::none)
            throw refusal(path, std::string("cannot be published: ") + protocol::describe(problem));
        file.disk_path = path;
        file.size = size;
        // Only the three execute bits are kept: mode 0755 gives 0111 (73), and 0644 gives 0.
        file.execute_bits = static_cast<unsigned>(permissions & (fs::perms::owner_exec | fs::perms::group_exec |
                                                                   fs::perms::others_exec));
        return file;
    }

    const fs::path folder_;  // as given, so that messages name files as the operator does
    const fs::path root_;    // its real path, to tell where links lead
    const fs::path skip_;
    std::vector<fs::path> open_folders_;  // real paths of the folders being walked, for loops
    std::vector<SourceFile> files_;
};

// Every file and every folder above a file must be a name of its own when letter
// case is ignored, as the launcher's file layer and the servers compare them.
void refuse_names_equal_ignoring_case(const std::vector<SourceFile> &files) {
    std::map<std::string, std::string> by_folded;  // folded list path or folder -> as written
    for (const SourceFile &file : files) {
        // Each pass takes the path up to the next backslash. "Data\Maps\A.map" thus checks "Data",
        // then "Data\Maps", then the whole path. The search starts at end + 1 to get past the
        // separator just found.
        for (std::size_t end = 0; end != std::string::npos;) {
            end = file.list_path.find('\\', end + 1);
            const std::string name = file.list_path.substr(0, end);
            // A folder shared by many files is met again with the same spelling and passes. Only a
            // different spelling of the same folded name is refused.
            auto [known, added] = by_folded.try_emplace(protocol::fold_case_utf8(name), name);
            if (!added && known->second != name)
                throw refusal(file.disk_path, "\"" + name + "\" and \"" + known->second +
                                                  "\" are one name when letter case is ignored");
        }
    }
}

}  // namespace

std::string to_list_path(std::string relative) {
    std::replace(relative.begin(), relative.end(), '/', '\\');
    return relative;
}

std::vector<SourceFile> scan_client_folder(const fs::path &folder, const fs::path &skip) {
    std::vector<SourceFile> files = FolderScan(folder, skip).run();
    // Byte order puts each folder's files together. The order also decides which clash
    // refuse_names_equal_ignoring_case reports first.
    std::sort(files.begin(), files.end(),
              [](const SourceFile &a, const SourceFile &b) { return a.list_path < b.list_path; });
    refuse_names_equal_ignoring_case(files);
    return files;
}

}  // namespace packsmith
