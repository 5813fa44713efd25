#include "Publisher.h"

#include "ClientFolder.h"
#include "FolderScreen.h"
#include "CompressedList.h"
#include "ExtraObjects.h"
#include "ListSigning.h"
#include "ListTime.h"
#include "ObjectFile.h"
#include "PatchFile.h"
#include "Progress.h"
#include "ServerScripts.h"
#include "StagedText.h"
#include "UpdateList.h"
#include "WorkerPool.h"

#include "LauncherKind.h"
#include "Platform/ResourceBundle.h"

#include <fnmatch.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <set>
#include <stdexcept>

namespace packsmith {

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

void check_folders(const PublishOptions &options) {
    if (!fs::is_directory(options.source))
        throw std::runtime_error(options.source.string() + ": not a folder");
    std::error_code ec;
    if (fs::equivalent(options.source, options.output, ec))
        throw std::runtime_error("the update tree must not be the client folder itself");
}

// A file of the client folder as the operator named it ('\\' or '/').
std::string folder_relative(std::string given) {
    std::replace(given.begin(), given.end(), '\\', '/');
    return fs::path(given).lexically_normal().generic_string();
}

// The file given as a launcher, which must be a stamped launcher of `kind`: the
// players' launchers of that kind replace themselves with it.
std::optional<std::size_t> find_launcher(const std::vector<SourceFile> &files, const std::optional<std::string> &given,
                                         const char *option, stamped::LauncherKind kind) {
    if (!given) return std::nullopt;
    const std::string relative = folder_relative(*given);
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i].relative != relative) continue;
        const platform::ResourceMap resources = platform::read_bundle(files[i].disk_path.string());
        const stamped::LauncherKind found = stamped::launcher_kind(resources);
        if (found != kind)
            throw std::runtime_error(std::string(option) + " " + *given + ": not " + stamped::kind_description(kind) + " but " +
                                     (found == stamped::LauncherKind::None ? "a file that is no launcher" : stamped::kind_description(found)));
        if (!stamped::is_stamped(resources))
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
// What became of a file's object in an extra codec, or of its patches.
enum class Fate { none, written, kept };

// The codecs a publish writes a file's objects in: the base codec and those
// asked for that have objects of files of its size.
protocol::CodecSet published_codecs(const PublishOptions &options, std::uint64_t file_size) {
    protocol::CodecSet codecs;
    for (const protocol::CodecRow &row : protocol::codec_table)
        if (options.extra_codecs.has(row.codec) && protocol::holds_size(row.codec, file_size)) codecs.add(row.codec);
    codecs.add(protocol::base_codec);
    return codecs;
}

// A file's objects in every codec of the table, by path in the tree.
ObjectTargets object_paths(const fs::path &tree, const std::string &relative) {
    ObjectTargets paths;
    for (const protocol::CodecRow &row : protocol::codec_table) paths[row.codec] = object_path(tree, relative, row.codec);
    return paths;
}

// One file of the client folder against the list being replaced.
struct FileJob {
    const SourceFile &source;
    const ListEntry *previous;  // null when the old list does not name it
    bool object_trusted;        // its object exists and predates the old list
    protocol::CodecSet extras_trusted;  // so do its objects in these extra codecs, of the sizes the old list gives
    const BytesRead &on_read;
};

struct FileOutcome {
    Change change = Change::unchanged;
    bool compressed = false;  // a bzip2 object was written
    std::array<Fate, protocol::codec_count> extras{};  // by extra codec
    Fate patch = Fate::none;
    std::string patch_skipped;  // why a changed file has no patch
};

// A changed file's new objects wait here, beside the objects that the list in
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
    // Trusted, and of the size that the list gives.
    bool trusted(const fs::path &object, std::optional<std::uint64_t> listed_size) const {
        std::error_code ec;
        return listed_size && trusted(object) && fs::file_size(object, ec) == *listed_size && !ec;
    }

private:
    bool known_ = false;
    fs::file_time_type list_time_{};
};

// What every file's job needs to know of the publish.
struct PublishContext {
    const PublishOptions &options;
    const fs::path &tree;
    const ObjectTrust &trust;
    std::uint64_t now;
};

// The patches an unchanged file keeps: those still in the tree as the old list
// offers them.
std::vector<protocol::PatchOffer> kept_patches(const PublishContext &context, const SourceFile &source,
                                               const ListEntry &previous) {
    std::vector<protocol::PatchOffer> kept;
    for (const protocol::PatchOffer &offer : previous.patches) {
        if (context.trust.trusted(patch_path(context.tree, source.relative, offer.base_md5), offer.size))
            kept.push_back(offer);
    }
    return kept;
}

// Fills in the entry's digest, timestamp and objects in extra codecs, writing the
// objects that the tree's ones cannot stand for. A file the old list does not
// name gets its objects straight into place, and so does one whose bytes are the
// old ones (an object that had gone or was not trusted); a changed file's are staged.
FileOutcome publish_objects(const PublishContext &context, const FileJob &job, ListEntry &entry) {
    const protocol::CodecSet codecs = published_codecs(context.options, job.source.size);
    const ListEntry *previous = job.previous;
    const ObjectTargets in_place = object_paths(context.tree, job.source.relative);
    // The size check spares reading a file that certainly changed twice.
    const bool object_may_stay = previous && job.object_trusted && previous->size == job.source.size;
    auto may_stay = [&](protocol::Codec codec) {
        return object_may_stay && (!protocol::is_extra(codec) || job.extras_trusted.has(codec));
    };
    auto target = [&](const fs::path &path) { return previous ? staged_object(path) : path; };
    ObjectTargets first;
    for (const protocol::CodecRow &row : protocol::codec_table)
        if (codecs.has(row.codec) && !may_stay(row.codec)) first[row.codec] = target(in_place[row.codec]);
    WrittenObjects written = write_objects(job.source.disk_path, first, job.on_read);
    take_digest(entry, written.digest);

    FileOutcome outcome;
    outcome.compressed = !first[protocol::base_codec].empty();
    // The entry's extra objects: those written now, and the tree's ones that
    // `kept` (the old entry of unchanged bytes) still describes.
    auto take_extras = [&](const ListEntry *kept) {
        for (const protocol::CodecRow &row : protocol::codec_table) {
            if (!protocol::is_extra(row.codec) || !codecs.has(row.codec)) continue;
            const bool fresh = !kept || !first[row.codec].empty();
            entry.extra_objects.set(row.codec, fresh ? written.sizes.of(row.codec) : kept->extra_objects.of(row.codec));
            outcome.extras[protocol::index_of(row.codec)] = fresh ? Fate::written : Fate::kept;
        }
    };
    if (previous && same_bytes(written.digest, *previous)) {
        for (const protocol::CodecRow &row : protocol::codec_table)
            if (!first[row.codec].empty()) fs::rename(first[row.codec], in_place[row.codec]);
        entry.timestamp = previous->timestamp;
        take_extras(previous);
        return outcome;
    }
    if (previous) {
        // Changed: what the first reading did not write, the second one does.
        ObjectTargets second;
        for (const protocol::CodecRow &row : protocol::codec_table)
            if (codecs.has(row.codec) && first[row.codec].empty()) second[row.codec] = staged_object(in_place[row.codec]);
        if (!second.empty()) {
            // Read once already: counting again would pass the end.
            const WrittenObjects again = write_objects(job.source.disk_path, second, {});
            if (!first.empty() && again.digest.md5 != written.digest.md5)
                throw std::runtime_error(job.source.disk_path.string() + ": changed while it was being published");
            take_digest(entry, again.digest);
            for (const protocol::CodecRow &row : protocol::codec_table)
                if (again.sizes.of(row.codec)) written.sizes.set(row.codec, again.sizes.of(row.codec));
            outcome.compressed = true;
        }
    }
    outcome.change = previous ? Change::changed : Change::added;
    entry.timestamp = context.now;
    take_extras(nullptr);
    return outcome;
}

// A changed file gets a patch from the version the old list gave, made from
// that version's object before the new one replaces it; an unchanged one keeps
// its patches, which are still good for the same bytes.
void publish_patches(const PublishContext &context, const FileJob &job, ListEntry &entry, FileOutcome &outcome) {
    if (outcome.change == Change::unchanged) {
        entry.patches = kept_patches(context, job.source, *job.previous);
        if (!entry.patches.empty()) outcome.patch = Fate::kept;
    }
    if (outcome.change != Change::changed) return;
    const std::string &base = job.previous->hash;
    const PatchJob patch{object_path(context.tree, job.source.relative), base, job.source.disk_path, entry.hash,
                         patch_path(context.tree, job.source.relative, base)};
    if (std::optional<std::uint64_t> size = write_patch(patch, outcome.patch_skipped)) {
        entry.patches = {{base, *size}};
        outcome.patch = Fate::written;
    }
}

FileOutcome publish_file(const PublishContext &context, const FileJob &job, ListEntry &entry) {
    FileOutcome outcome = publish_objects(context, job, entry);
    if (context.options.deltas) publish_patches(context, job, entry, outcome);
    return outcome;
}

// The same judgement without writing: only a file whose size is unchanged is
// read, and the previous object of a changed one when it is to be a patch's base.
// The entry is given the extra objects and patches the real run would give it,
// of no size, so that what it would remove is found as in a real run.
FileOutcome judge_file(const PublishContext &context, const FileJob &job, ListEntry &entry) {
    FileOutcome outcome;
    const ListEntry *previous = job.previous;
    if (!previous) outcome.change = Change::added;
    else if (previous->size != job.source.size ||
             !same_bytes(digest_file(job.source.disk_path, job.on_read), *previous))
        outcome.change = Change::changed;
    const protocol::CodecSet codecs = published_codecs(context.options, job.source.size);
    for (const protocol::CodecRow &row : protocol::codec_table) {
        if (!protocol::is_extra(row.codec) || !codecs.has(row.codec)) continue;
        const bool kept = outcome.change == Change::unchanged && job.object_trusted && job.extras_trusted.has(row.codec);
        outcome.extras[protocol::index_of(row.codec)] = kept ? Fate::kept : Fate::written;
        entry.extra_objects.set(row.codec, 0);
    }
    if (!context.options.deltas || outcome.change == Change::added) return outcome;
    if (outcome.change == Change::unchanged) {
        entry.patches = kept_patches(context, job.source, *previous);
        if (!entry.patches.empty()) outcome.patch = Fate::kept;
        return outcome;
    }
    outcome.patch_skipped = base_problem(object_path(context.tree, job.source.relative), previous->hash);
    if (outcome.patch_skipped.empty()) {
        entry.patches = {{previous->hash, 0}};
        outcome.patch = Fate::written;
    }
    return outcome;
}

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
    const std::string relative = relative_of(list_path);
    if (relative.empty()) return;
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
// and lists, and the previous version of a file unpacked for a patch. No object
// has such a name, since every object ends in a codec's suffix or ".patch".
bool is_leftover(const fs::path &tree, const fs::path &file) {
    const std::string name = file.filename().string();
    if (file.parent_path() == tree &&
        (name == "files.xml.partial" || name == "files.xml.gz.partial" || name == "files.xml.minisig.partial"))
        return true;
    if (name.front() != '.') return false;
    for (const char *end : {".php.partial", ".patch.partial", ".bz2.base"})
        if (ends_with(name, end)) return true;
    for (const protocol::CodecRow &row : protocol::codec_table) {
        const std::string suffix(row.suffix);
        for (const std::string &end : {suffix + ".next", suffix + ".next.partial", suffix + ".partial"})
            if (ends_with(name, end)) return true;
    }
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

// The relative paths of every file of both lists: whose extra objects and patches
// are publish's to remove.
std::set<std::string> relatives_of_both(const PreviousList &previous, const std::vector<SourceFile> &files) {
    std::set<std::string> relatives;
    for (const SourceFile &file : files) relatives.insert(file.relative);
    for (const std::string &path : previous.paths())
        if (std::string relative = relative_of(path); !relative.empty()) relatives.insert(relative);
    return relatives;
}

std::set<fs::path> offered_extras(const fs::path &tree, const std::vector<SourceFile> &files,
                                  const std::vector<ListEntry> &entries) {
    std::set<fs::path> offered;
    for (std::size_t i = 0; i < files.size(); ++i) {
        for (const protocol::CodecRow &row : protocol::codec_table)
            if (entries[i].extra_objects.of(row.codec)) offered.insert(object_path(tree, files[i].relative, row.codec));
        for (const protocol::PatchOffer &offer : entries[i].patches)
            offered.insert(patch_path(tree, files[i].relative, offer.base_md5));
    }
    return offered;
}

void add_up(PublishSummary &summary, const std::vector<SourceFile> &files, const std::vector<ListEntry> &entries,
            const std::vector<FileOutcome> &outcomes) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        const FileOutcome &outcome = outcomes[i];
        if (outcome.change == Change::added) summary.added.push_back(files[i].list_path);
        if (outcome.change == Change::changed) summary.changed.push_back(files[i].list_path);
        if (outcome.compressed) ++summary.compressed;
        for (const protocol::CodecRow &row : protocol::codec_table) {
            PublishSummary::ExtraObjects &extra = summary.extra_objects(row.codec);
            if (const std::optional<std::uint64_t> size = entries[i].extra_objects.of(row.codec)) {
                ++extra.files;
                extra.bytes += *size;
            }
            if (outcome.extras[protocol::index_of(row.codec)] == Fate::written) ++extra.written;
            if (outcome.extras[protocol::index_of(row.codec)] == Fate::kept) ++extra.kept;
        }
        for (const protocol::PatchOffer &offer : entries[i].patches) {
            ++summary.patches.files;
            summary.patches.bytes += offer.size;
        }
        if (outcome.patch == Fate::written) ++summary.patches.written;
        if (outcome.patch == Fate::kept) summary.patches.kept += entries[i].patches.size();
        if (!outcome.patch_skipped.empty())
            summary.patches_skipped.push_back(files[i].list_path + ": " + outcome.patch_skipped);
    }
    summary.listed = files.size();
    summary.unchanged = files.size() - summary.added.size() - summary.changed.size();
}

std::uint64_t total_size(const std::vector<SourceFile> &files) {
    return std::accumulate(files.begin(), files.end(), std::uint64_t{0},
                           [](std::uint64_t sum, const SourceFile &f) { return sum + f.size; });
}

}  // namespace

PublishSummary publish(const PublishOptions &options, double now_days) {
    check_folders(options);
    std::vector<std::string> left_out;
    std::vector<std::string> launchers;
    for (const std::optional<std::string> &launcher : {options.self, options.self_cli})
        if (launcher) launchers.push_back(folder_relative(*launcher));
    const FolderScreen screen{options.signing_key, options.game_data, launchers};
    const std::vector<SourceFile> files =
        screen_client_folder(scan_client_folder(options.source, options.output), screen, left_out);
    if (options.self_cli && !options.self)
        throw std::runtime_error("--self-cli needs --self: launcher-cli is announced beside the launcher window");
    const std::optional<std::size_t> self_index = find_launcher(files, options.self, "--self", stamped::LauncherKind::Window);
    const std::optional<std::size_t> cli_index = find_launcher(files, options.self_cli, "--self-cli", stamped::LauncherKind::Cli);
    refuse_other_launchers(files, screen);
    report_unmatched("--critical", options.critical_globs, files, options.unmatched_pattern);
    report_unmatched("--once", options.once_globs, files, options.unmatched_pattern);

    if (!options.dry_run) fs::create_directories(options.output);
    const bool tree_exists = fs::is_directory(options.output);
    const fs::path tree = tree_exists ? fs::canonical(options.output) : options.output;
    const PreviousList previous(tree_exists ? read_update_list(tree / list_name) : UpdateList{});
    const ObjectTrust trust(tree / list_name);
    const std::uint64_t now = list_time::bits_of(now_days);

    const PublishContext context{options, tree, trust, now};
    std::vector<ListEntry> entries = describe_entries(files, options);
    std::vector<FileOutcome> outcomes(files.size());
    {
        Progress progress(files.size(), total_size(files), !options.quiet);
        const BytesRead on_read = [&](std::size_t bytes) { progress.bytes_read(bytes); };
        run_on_all_cores(files.size(), [&](std::size_t i) {
            const SourceFile &file = files[i];
            const ListEntry *before = i == self_index  ? previous.self(file.list_path)
                                      : i == cli_index ? previous.cli_self(file.list_path)
                                                       : previous.entry(file.list_path);
            protocol::CodecSet extras_trusted;
            for (const protocol::CodecRow &row : protocol::codec_table)
                if (before && trust.trusted(object_path(tree, file.relative, row.codec), before->extra_objects.of(row.codec)))
                    extras_trusted.add(row.codec);
            const FileJob job{file, before, trust.trusted(object_path(tree, file.relative)), extras_trusted, on_read};
            outcomes[i] = options.dry_run ? judge_file(context, job, entries[i]) : publish_file(context, job, entries[i]);
            progress.file_done();
        });
    }

    PublishSummary summary;
    summary.left_out = std::move(left_out);
    add_up(summary, files, entries, outcomes);
    summary.removed = paths_left_out(previous, files);
    const UnwantedExtras unwanted =
        unwanted_extras(tree, relatives_of_both(previous, files), offered_extras(tree, files, entries));
    for (const protocol::CodecRow &row : protocol::codec_table)
        summary.extra_objects(row.codec).removed = unwanted.objects[protocol::index_of(row.codec)].size();
    summary.patches.removed = unwanted.patches.size();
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
        if (outcomes[i].change != Change::changed) continue;
        // An extra codec's object stands for the bzip2 one beside it in every
        // batch that welcomes that codec: one left of the old bytes must go before
        // the new ones come. The base codec's object moves last.
        const ObjectTargets in_place = object_paths(tree, files[i].relative);
        const protocol::CodecSet codecs = published_codecs(options, files[i].size);
        for (const protocol::CodecRow &row : protocol::codec_table) {
            if (codecs.has(row.codec))
                fs::rename(staged_object(in_place[row.codec]), in_place[row.codec]);
            else
                fs::remove(in_place[row.codec]);
        }
    }
    // A launcher that checks signatures refuses the new list until its
    // signature is there, so the signature goes first.
    if (signature) signature->commit();
    compressed_list.commit();
    new_list.commit();
    if (!options.sign) summary.signature_removed = fs::remove(tree / signature_name);
    for (const std::vector<fs::path> &extras : unwanted.objects)
        for (const fs::path &extra : extras) fs::remove(extra);
    for (const fs::path &patch : unwanted.patches) fs::remove(patch);
    for (const std::string &path : summary.removed) remove_object(tree, path);
    remove_leftovers(tree);
    return summary;
}

}  // namespace packsmith
