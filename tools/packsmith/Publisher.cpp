#include "Publisher.h"

#include "ClientFolder.h"
#include "ListTime.h"
#include "ObjectFile.h"
#include "Progress.h"
#include "UpdateList.h"
#include "WorkerPool.h"

#include "Protocol/PathRule.h"

#include <fnmatch.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <numeric>
#include <set>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

const char list_name[] = "files.xml";

bool matches_any(const std::vector<std::string> &globs, const std::string &relative) {
    return std::any_of(globs.begin(), globs.end(),
                       [&](const std::string &glob) { return fnmatch(glob.c_str(), relative.c_str(), 0) == 0; });
}

fs::path object_path(const fs::path &tree, const std::string &relative) { return tree / (relative + ".bz2"); }

void check_folders(const PublishOptions &options) {
    if (!fs::is_directory(options.source))
        throw std::runtime_error(options.source.string() + ": not a folder");
    std::error_code ec;
    if (fs::equivalent(options.source, options.output, ec))
        throw std::runtime_error("the update tree must not be the client folder itself");
}

std::optional<std::size_t> find_self(const std::vector<SourceFile> &files, const std::optional<std::string> &self) {
    if (!self) return std::nullopt;
    std::string relative = *self;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    relative = fs::path(relative).lexically_normal().generic_string();
    for (std::size_t i = 0; i < files.size(); ++i)
        if (files[i].relative == relative) return i;
    throw std::runtime_error("--self " + *self + ": no such file in the client folder");
}

// The entries of the new list, before their bytes have been looked at.
std::vector<ListEntry> describe_entries(const std::vector<SourceFile> &files, const PublishOptions &options) {
    std::vector<ListEntry> entries(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        entries[i].path = files[i].list_path;
        entries[i].critical = matches_any(options.critical_globs, files[i].relative);
        entries[i].once = matches_any(options.once_globs, files[i].relative);
    }
    return entries;
}

bool same_bytes(const FileDigest &digest, const ListEntry &listed) {
    return digest.md5 == listed.hash && digest.size == listed.size;
}

// Fills in hash, size and timestamp of one entry. Returns whether it compressed.
bool publish_file(const SourceFile &source, const ListEntry *previous, ListEntry &entry, const fs::path &tree,
                  std::uint64_t now) {
    const fs::path object = object_path(tree, source.relative);
    // The size check spares reading a file that certainly changed twice.
    if (previous && previous->size == source.size && fs::is_regular_file(object)) {
        FileDigest digest = digest_file(source.disk_path);
        if (same_bytes(digest, *previous)) {
            entry.hash = digest.md5;
            entry.size = digest.size;
            entry.timestamp = previous->timestamp;
            return false;
        }
    }
    FileDigest digest = compress_to_object(source.disk_path, object);
    entry.hash = digest.md5;
    entry.size = digest.size;
    entry.timestamp = previous && same_bytes(digest, *previous) ? previous->timestamp : now;
    return true;
}

class PreviousList {
public:
    explicit PreviousList(UpdateList list) : list_(std::move(list)) {
        for (const ListEntry &entry : list_.entries) by_path_.emplace(entry.path, &entry);
    }
    PreviousList(const PreviousList &) = delete;
    PreviousList &operator=(const PreviousList &) = delete;
    const ListEntry *entry(const std::string &path) const {
        auto found = by_path_.find(path);
        return found == by_path_.end() ? nullptr : found->second;
    }
    const ListEntry *self(const std::string &path) const {
        return list_.self && list_.self->path == path ? &*list_.self : nullptr;
    }
    std::vector<std::string> paths() const {
        std::vector<std::string> all;
        if (list_.self) all.push_back(list_.self->path);
        for (const ListEntry &entry : list_.entries) all.push_back(entry.path);
        return all;
    }

private:
    UpdateList list_;
    std::map<std::string, const ListEntry *> by_path_;
};

UpdateList assemble(std::vector<ListEntry> entries, std::optional<std::size_t> self_index) {
    UpdateList list;
    if (self_index) list.self = entries[*self_index];
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (i != self_index) list.entries.push_back(std::move(entries[i]));
    return list;
}

// Removes an object and the folders that it leaves empty, up to the tree. A list
// path that breaks the path rule (a list edited by hand) removes nothing.
void remove_object(const fs::path &tree, const std::string &list_path) {
    if (!protocol::is_safe_path_utf8(list_path)) return;
    std::string relative = list_path;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    fs::path object = object_path(tree, relative);
    fs::remove(object);
    std::error_code ec;
    for (fs::path folder = object.parent_path(); folder != tree && fs::is_empty(folder, ec) && !ec;
         folder = folder.parent_path())
        fs::remove(folder, ec);
}

std::size_t remove_objects_not_listed(const fs::path &tree, const PreviousList &previous, const UpdateList &list) {
    std::set<std::string> listed;
    if (list.self) listed.insert(list.self->path);
    for (const ListEntry &entry : list.entries) listed.insert(entry.path);
    std::size_t removed = 0;
    for (const std::string &path : previous.paths()) {
        if (listed.count(path)) continue;
        remove_object(tree, path);
        ++removed;
    }
    return removed;
}

}  // namespace

PublishSummary publish(const PublishOptions &options, double now_days) {
    check_folders(options);
    const std::vector<SourceFile> files = scan_client_folder(options.source, options.output);
    const std::optional<std::size_t> self_index = find_self(files, options.self);
    fs::create_directories(options.output);
    const fs::path tree = fs::canonical(options.output);
    const PreviousList previous(read_update_list(tree / list_name));
    const std::uint64_t now = list_time::bits_of(now_days);

    std::vector<ListEntry> entries = describe_entries(files, options);
    std::atomic<std::size_t> compressed{0};
    {
        Progress progress(files.size(), std::accumulate(files.begin(), files.end(), std::uint64_t{0},
                                                        [](std::uint64_t sum, const SourceFile &f) { return sum + f.size; }));
        run_on_all_cores(files.size(), [&](std::size_t i) {
            const ListEntry *before = i == self_index ? previous.self(files[i].list_path) : previous.entry(files[i].list_path);
            if (publish_file(files[i], before, entries[i], tree, now)) ++compressed;
            progress.file_done(files[i].size);
        });
    }

    // Objects first, then the list, then the removals: a client that reads the
    // list at any moment finds every object that it names.
    UpdateList list = assemble(std::move(entries), self_index);
    write_update_list(tree / list_name, list);
    PublishSummary summary;
    summary.listed = files.size();
    summary.compressed = compressed;
    summary.kept = files.size() - compressed;
    summary.removed = remove_objects_not_listed(tree, previous, list);
    return summary;
}
