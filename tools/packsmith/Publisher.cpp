#include "Publisher.h"

#include "ClientFolder.h"
#include "CompressedList.h"
#include "ListSigning.h"
#include "ListTime.h"
#include "ObjectFile.h"
#include "Progress.h"
#include "ServerScripts.h"
#include "StagedText.h"
#include "UpdateList.h"
#include "WorkerPool.h"

#include "LauncherKind.h"
#include "Platform/ResourceBundle.h"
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
const char compressed_list_name[] = "files.xml.gz";
const char *const signature_name = signing::list_signature_name;

bool matches(const std::string &glob, const std::string &relative) {
    return fnmatch(glob.c_str(), relative.c_str(), 0) == 0;
}

bool matches_any(const std::vector<std::string> &globs, const std::string &relative) {
    return std::any_of(globs.begin(), globs.end(), [&](const std::string &glob) { return matches(glob, relative); });
}

void report_unmatched(const char *option, const std::vector<std::string> &globs, const std::vector<SourceFile> &files,
                      const std::function<void(const std::string &)> &report) {
    if (!report) return;
    for (const std::string &glob : globs)
        if (std::none_of(files.begin(), files.end(), [&](const SourceFile &f) { return matches(glob, f.relative); }))
            report(std::string(option) + " " + glob);
}

fs::path object_path(const fs::path &tree, const std::string &relative) { return tree / (relative + ".bz2"); }

void check_folders(const PublishOptions &options) {
    if (!fs::is_directory(options.source))
        throw std::runtime_error(options.source.string() + ": not a folder");
    std::error_code ec;
    if (fs::equivalent(options.source, options.output, ec))
        throw std::runtime_error("the update tree must not be the client folder itself");
}

// The file given as a launcher, which must be a stamped launcher of `kind`: the
// players' launchers of that kind replace themselves with it.
std::optional<std::size_t> find_launcher(const std::vector<SourceFile> &files, const std::optional<std::string> &given,
                                         const char *option, LauncherKind kind) {
    if (!given) return std::nullopt;
    std::string relative = *given;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    relative = fs::path(relative).lexically_normal().generic_string();
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i].relative != relative) continue;
        const platform::ResourceMap resources = platform::read_bundle(files[i].disk_path.string());
        const LauncherKind found = launcher_kind(resources);
        if (found != kind)
            throw std::runtime_error(std::string(option) + " " + *given + ": not " + kind_description(kind) + " but " +
                                     (found == LauncherKind::None ? "a file that is no launcher" : kind_description(found)));
        if (!is_stamped(resources))
            throw std::runtime_error(std::string(option) + " " + *given + ": not stamped (run packsmith stamp on it first)");
        return i;
    }
    throw std::runtime_error(std::string(option) + " " + *given + ": no such file in the client folder");
}

// The entries of the new list, before their bytes have been looked at.
std::vector<ListEntry> describe_entries(const std::vector<SourceFile> &files, const PublishOptions &options) {
    std::vector<ListEntry> entries(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        entries[i].path = files[i].list_path;
        entries[i].critical = matches_any(options.critical_globs, files[i].relative);
        entries[i].once = matches_any(options.once_globs, files[i].relative);
        // A program stays runnable after the update; a data file's list stays as it was.
        if (files[i].execute_bits) entries[i].mode = 0644 | files[i].execute_bits;
    }
    return entries;
}

bool same_bytes(const FileDigest &digest, const ListEntry &listed) {
    return digest.md5 == listed.hash && digest.size == listed.size;
}

enum class Change { added, changed, unchanged };

// One file of the client folder against the list being replaced.
struct FileJob {
    const SourceFile &source;
    const ListEntry *previous;  // null when the old list does not name it
    bool object_trusted;        // its object exists and predates the old list
    const BytesRead &on_read;
};

// A changed file's new object waits here, beside the object that the list in
// place still names, until every object of the new list is ready: then all of
// them are renamed into place together, just before the list. Players working
// from the old list meet its objects until that moment.
fs::path staged_object(const fs::path &object) {
    return object.parent_path() / ("." + object.filename().string() + ".next");
}

void take_digest(ListEntry &entry, const FileDigest &digest) {
    entry.hash = digest.md5;
    entry.sha256 = digest.sha256;
    entry.size = digest.size;
}

// Writes the file's object: straight into place for a file the old list does
// not name, or whose bytes are the old ones (an object that had gone or was not
// trusted); staged for a changed file. The entry keeps its old timestamp when
// the bytes are the old ones.
Change compress_file(const FileJob &job, ListEntry &entry, const fs::path &tree, std::uint64_t now,
                     const BytesRead &on_read) {
    const fs::path object = object_path(tree, job.source.relative);
    if (!job.previous) {
        take_digest(entry, compress_to_object(job.source.disk_path, object, on_read));
        entry.timestamp = now;
        return Change::added;
    }
    const fs::path staged = staged_object(object);
    FileDigest digest = compress_to_object(job.source.disk_path, staged, on_read);
    take_digest(entry, digest);
    if (!same_bytes(digest, *job.previous)) {
        entry.timestamp = now;
        return Change::changed;
    }
    fs::rename(staged, object);
    entry.timestamp = job.previous->timestamp;
    return Change::unchanged;
}

// Fills in hash, size and timestamp of one entry, writing its object when the
// tree's one cannot be kept. Sets `compressed` when it wrote one.
Change publish_file(const FileJob &job, ListEntry &entry, const fs::path &tree, std::uint64_t now, bool &compressed) {
    compressed = true;
    // The size check spares reading a file that certainly changed twice.
    if (job.previous && job.object_trusted && job.previous->size == job.source.size) {
        FileDigest digest = digest_file(job.source.disk_path, job.on_read);
        if (!same_bytes(digest, *job.previous))  // read once already: counting again would pass the end
            return compress_file(job, entry, tree, now, {});
        take_digest(entry, digest);
        entry.timestamp = job.previous->timestamp;
        compressed = false;
        return Change::unchanged;
    }
    return compress_file(job, entry, tree, now, job.on_read);
}

// The same judgement without writing: only a file whose size is unchanged is read.
Change judge_file(const FileJob &job) {
    if (!job.previous) return Change::added;
    if (job.previous->size != job.source.size) return Change::changed;
    return same_bytes(digest_file(job.source.disk_path, job.on_read), *job.previous) ? Change::unchanged
                                                                                      : Change::changed;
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
    const ListEntry *cli_self(const std::string &path) const {
        return list_.cli_self && list_.cli_self->path == path ? &*list_.cli_self : nullptr;
    }
    std::vector<std::string> paths() const {
        std::vector<std::string> all;
        if (list_.self) all.push_back(list_.self->path);
        if (list_.cli_self) all.push_back(list_.cli_self->path);
        for (const ListEntry &entry : list_.entries) all.push_back(entry.path);
        return all;
    }

private:
    UpdateList list_;
    std::map<std::string, const ListEntry *> by_path_;
};

// An object written after the list was written belongs to a publish that never
// finished: its bytes may be those of a file the list does not describe.
class ObjectTrust {
public:
    explicit ObjectTrust(const fs::path &list) {
        std::error_code ec;
        list_time_ = fs::last_write_time(list, ec);
        known_ = !ec;
    }
    bool trusted(const fs::path &object) const {
        std::error_code ec;
        if (!known_ || !fs::is_regular_file(object, ec)) return false;
        const fs::file_time_type written = fs::last_write_time(object, ec);
        return !ec && written <= list_time_;
    }

private:
    bool known_ = false;
    fs::file_time_type list_time_{};
};

UpdateList assemble(std::vector<ListEntry> entries, std::optional<std::size_t> self_index,
                    std::optional<std::size_t> cli_index) {
    UpdateList list;
    if (self_index) list.self = entries[*self_index];
    if (cli_index) list.cli_self = entries[*cli_index];
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (i != self_index && i != cli_index) list.entries.push_back(std::move(entries[i]));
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

bool ends_with(const std::string &text, const std::string &end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// What a stopped publish may have left: temporary and staged objects, scripts
// and lists. No object has such a name, since every object ends in ".bz2".
bool is_leftover(const fs::path &tree, const fs::path &file) {
    const std::string name = file.filename().string();
    if (file.parent_path() == tree &&
        (name == "files.xml.partial" || name == "files.xml.gz.partial" || name == "files.xml.minisig.partial"))
        return true;
    if (name.front() != '.') return false;
    for (const char *end : {".bz2.next", ".bz2.next.partial", ".bz2.partial", ".php.partial"})
        if (ends_with(name, end)) return true;
    return false;
}

void remove_leftovers(const fs::path &tree) {
    std::vector<fs::path> leftovers;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(tree))
        if (entry.is_regular_file() && is_leftover(tree, entry.path())) leftovers.push_back(entry.path());
    for (const fs::path &file : leftovers) fs::remove(file);
}

std::vector<std::string> paths_left_out(const PreviousList &previous, const std::vector<SourceFile> &files) {
    std::set<std::string> listed;
    for (const SourceFile &file : files) listed.insert(file.list_path);
    std::vector<std::string> gone;
    for (const std::string &path : previous.paths())
        if (!listed.count(path)) gone.push_back(path);
    return gone;
}

std::uint64_t total_size(const std::vector<SourceFile> &files) {
    return std::accumulate(files.begin(), files.end(), std::uint64_t{0},
                           [](std::uint64_t sum, const SourceFile &f) { return sum + f.size; });
}

}  // namespace

PublishSummary publish(const PublishOptions &options, double now_days) {
    check_folders(options);
    const std::vector<SourceFile> files = scan_client_folder(options.source, options.output);
    if (options.self_cli && !options.self)
        throw std::runtime_error("--self-cli needs --self: launcher-cli is announced beside the launcher window");
    const std::optional<std::size_t> self_index = find_launcher(files, options.self, "--self", LauncherKind::Window);
    const std::optional<std::size_t> cli_index = find_launcher(files, options.self_cli, "--self-cli", LauncherKind::Cli);
    report_unmatched("--critical", options.critical_globs, files, options.unmatched_pattern);
    report_unmatched("--once", options.once_globs, files, options.unmatched_pattern);

    if (!options.dry_run) fs::create_directories(options.output);
    const bool tree_exists = fs::is_directory(options.output);
    const fs::path tree = tree_exists ? fs::canonical(options.output) : options.output;
    const PreviousList previous(tree_exists ? read_update_list(tree / list_name) : UpdateList{});
    const ObjectTrust trust(tree / list_name);
    const std::uint64_t now = list_time::bits_of(now_days);

    std::vector<ListEntry> entries = describe_entries(files, options);
    std::vector<Change> changes(files.size());
    std::atomic<std::size_t> compressed{0};
    {
        Progress progress(files.size(), total_size(files));
        const BytesRead on_read = [&](std::size_t bytes) { progress.bytes_read(bytes); };
        run_on_all_cores(files.size(), [&](std::size_t i) {
            const SourceFile &file = files[i];
            const ListEntry *before = i == self_index  ? previous.self(file.list_path)
                                      : i == cli_index ? previous.cli_self(file.list_path)
                                                       : previous.entry(file.list_path);
            const FileJob job{file, before, trust.trusted(object_path(tree, file.relative)), on_read};
            bool wrote = false;
            changes[i] = options.dry_run ? judge_file(job) : publish_file(job, entries[i], tree, now, wrote);
            if (wrote) ++compressed;
            progress.file_done();
        });
    }

    PublishSummary summary;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (changes[i] == Change::added) summary.added.push_back(files[i].list_path);
        if (changes[i] == Change::changed) summary.changed.push_back(files[i].list_path);
    }
    summary.listed = files.size();
    summary.unchanged = files.size() - summary.added.size() - summary.changed.size();
    summary.compressed = compressed;
    summary.removed = paths_left_out(previous, files);
    if (options.dry_run) {
        summary.signature_removed = !options.sign && fs::exists(tree / signature_name);
        return summary;
    }

    // Objects first, then the list, then the removals: a client that reads the
    // new list finds every object that it names. Everything slow is done before
    // the staged objects move, so that they and the lists follow each other at once.
    if (options.server_scripts) write_server_scripts(tree);
    UpdateList list = assemble(std::move(entries), self_index, cli_index);
    list.batches = !options.static_host;
    const std::string list_text = protocol::list_text(list);
    std::optional<PendingFile> signature;
    if (options.sign) signature.emplace(stage_text_file(tree / signature_name, options.sign(list_text)));
    PendingFile compressed_list = stage_gzip_copy(tree / compressed_list_name, list_text);
    PendingFile new_list = stage_update_list(tree / list_name, list);
    // A server sends the compressed copy only while it has the list's own time,
    // so a list changed by other means is never answered with a stale copy.
    compressed_list.take_time_of(new_list);
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (changes[i] != Change::changed) continue;
        const fs::path object = object_path(tree, files[i].relative);
        fs::rename(staged_object(object), object);
    }
    // A launcher that checks signatures refuses the new list until its
    // signature is there, so the signature goes first.
    if (signature) signature->commit();
    compressed_list.commit();
    new_list.commit();
    if (!options.sign) summary.signature_removed = fs::remove(tree / signature_name);
    for (const std::string &path : summary.removed) remove_object(tree, path);
    remove_leftovers(tree);
    return summary;
}
