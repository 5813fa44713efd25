// The download phase: big entries one request each, everything else in batches
// to "download.php".
#include "Request.h"
#include "Transfer.h"
#include "TextConversion.h"

#include "Engine/Excerpt.h"
#include "Platform/Files.h"
#include "Platform/Process.h"
#include "Platform/Utf.h"
#include "Protocol/Batch.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>
#include <optional>
#include <set>

namespace engine {

namespace {

std::u16string with_slashes(std::u16string path) {
    for (char16_t &ch : path)
        if (ch == u'\\') ch = u'/';
    return path;
}

// The folder of the program that Start runs, with all its parents, in the client folder.
void make_start_folder(RunContext &run) {
    const std::u16string &run_custom = run.settings.run_custom;
    auto cut = run_custom.find_last_of(u"\\/:");
    if (cut == std::u16string::npos || cut == 0) return;
    const std::string start_folder = platform::resolve_path(with_slashes(run_custom.substr(0, cut)));
    if (int error = platform::create_directories(start_folder)) {
        Notice notice;
        notice.caption = u"";
        notice.text = u"Nie utworzono dla run_custom";
        notice.cause = system_cause(platform::to_utf16(start_folder), error);
        run.tell(std::move(notice));
    }
}

// What the player is shown when a batch fails. A "Missing" answer names the
// object the server lacks (without "Missing " and ".bz2"), and letter case is
// the likely cause; anything else is told as the server's status and words.
Notice batch_failure(const std::u16string &server_text, const std::u16string &current_path, Cause cause) {
    Notice notice;
    notice.caption = u"Unable to download...";
    if (const std::optional<std::string> missing = protocol::missing_path(platform::to_utf8(server_text))) {
        notice.text = platform::to_utf16(*missing);
        notice.hint = 12;
    } else {
        notice.text = current_path;
        if (cause.server_text.empty()) cause.server_text = server_excerpt(platform::to_utf8(server_text));
    }
    notice.cause = std::move(cause);
    return notice;
}

// What a run that was killed or lost power left staged in a folder it is about
// to write into again: never a real file, so it goes, but for the kept answers
// and frames of big entries that this run fetches (it goes on from them).
void remove_stale_staging(const std::string &folder, const std::set<std::string> &resumable) {
    for (const std::string &name : platform::names_in(folder)) {
        const std::string path = folder == "." ? name : folder + "/" + name;
        if (TransferSink::is_staged_name(name) && !resumable.count(path)) platform::remove_file(path);
    }
}

// A host without the batch endpoint (an object store, a CDN, a web server
// without PHP) answers it with one of these; a server error (PHP stopped behind
// the web server, say) leaves the objects themselves to be fetched one by one.
bool lacks_batch_endpoint(long status) {
    return status == 403 || status == 404 || status == 405 || status == 501 || (status >= 500 && status <= 599);
}

}  // namespace

std::string compress_list(const std::string &names) { return protocol::compress_names(names); }

bool ask_again(int bz_result, const std::u16string &current_path, const std::u16string &retried_path) {
    return bz_result == BZ_DATA_ERROR_MAGIC && current_path != retried_path;
}

bool create_folders(RunContext &run, const std::vector<File> &files) {
    std::set<std::u16string> folders;
    for (const File &f : files) {
        // A folder already in the set has had all its parents added with it.
        for (std::size_t at = f.path.rfind(u'\\'); at != std::u16string::npos && at > 0;
             at = f.path.rfind(u'\\', at - 1))
            if (!folders.insert(f.path.substr(0, at)).second) break;
    }
    // Parents come first in the set's order, so each folder is found or made once,
    // one level below its parent's native path, however deep the tree.
    std::map<std::u16string, std::string> native_of;
    std::set<std::string> resumable;
    for (const File &f : files) {
        if (f.size <= big_entry_limit) continue;
        const std::string target = platform::resolve_path(f.path);
        resumable.insert(ResumeFile::path_for(target));
        // A zstd-frames object goes on from the frames already in its staged file.
        if (f.codecs.has(protocol::Codec::zstd_frames)) resumable.insert(TransferSink::staged_path(target));
    }
    remove_stale_staging(".", resumable);
    for (const std::u16string &folder : folders) {
        const std::size_t cut = folder.rfind(u'\\');
        const std::string parent = cut == std::u16string::npos ? std::string() : native_of[folder.substr(0, cut)];
        const std::u16string name = cut == std::u16string::npos ? folder : folder.substr(cut + 1);
        std::string native = platform::resolve_in(parent, platform::with_native_separators(platform::to_utf8(name)));
        native_of.emplace(folder, native);
        if (platform::directory_exists(native)) {
            remove_stale_staging(native, resumable);
            continue;
        }
        if (int error = platform::create_directory(native)) {
            run.tell(system_error_notice(folder, error, NoticeIcon::None));
            return false;
        }
    }
    return true;
}

namespace {

// What one request fetches: a big entry alone, a batch as batches have always
// been formed, on a host without the batch endpoint one object by GET, or the
// patch a newer server offers for a file (with the whole object after it when
// the player's file is not the patch's base).
struct RequestUnit {
    std::size_t first = 0, end = 0;  // entries [first, end) of the work list
    enum class Kind { Big, Batch, Single, Patch } kind = Kind::Batch;
};

// Entries with a patch are fetched alone: they go after the big entries (which
// come first), and the rest forms the batches an old list gets.
std::vector<RequestUnit> request_units(std::vector<File> &files, bool batches) {
    std::vector<RequestUnit> units;
    const auto last = static_cast<std::ptrdiff_t>(files.size() - 1);  // the end marker
    auto is_big = [](const File &f) { return f.size > big_entry_limit; };
    const auto big = std::find_if_not(files.begin(), files.begin() + last, is_big);
    const auto patched =
        std::stable_partition(big, files.begin() + last, [](const File &f) { return f.patches != nullptr; });
    const auto alone_until = static_cast<std::size_t>((batches ? patched : files.begin() + last) - files.begin());
    std::size_t i = 0;
    for (; i < alone_until; ++i) {
        const RequestUnit::Kind kind = files[i].patches ? RequestUnit::Kind::Patch
                                       : is_big(files[i]) ? RequestUnit::Kind::Big
                                                          : RequestUnit::Kind::Single;
        units.push_back({i, i + 1, kind});
    }
    std::int64_t sum = 0;
    for (std::size_t first = i; i < static_cast<std::size_t>(last); ++i) {
        sum += files[i].size;
        if (sum > batch_limit || i + 1 - first >= batch_entries_limit || i == static_cast<std::size_t>(last) - 1) {
            units.push_back({first, i + 1, RequestUnit::Kind::Batch});
            first = i + 1;
            sum = 0;
        }
    }
    return units;
}

// The codecs an entry fetched alone is tried in: those its entry offers, in the
// order of the protocol's table, and the bzip2 object last, which is always
// published. A tree half uploaded, or published again without an extra codec,
// lacks an object its list announced; the next codec stands in for it.
class CodecChoice {
public:
    explicit CodecChoice(const File &entry) : untried_(entry.codecs) {}
    protocol::Codec current() const { return untried_.preferred(); }
    bool has_next() const { return protocol::is_extra(current()); }
    void next() { untried_.remove(current()); }

private:
    protocol::CodecSet untried_;
};

// What the workers of one phase share.
struct PhaseState {
    PhaseState(RunContext &run_, std::vector<File> &files_, bool batches, std::int64_t total)
        : run(run_), files(files_), units(request_units(files_, batches)),
          progress(std::make_shared<PhaseProgress>(total)) {
        progress->last_tick = run_.now();
    }
    RunContext &run;
    const std::vector<File> &files;
    std::vector<RequestUnit> units;
    std::shared_ptr<PhaseProgress> progress;
    std::atomic<std::size_t> next_unit{0};
    // Set once a batch was answered as by a host without the endpoint: every
    // later unit fetches its objects by GET.
    std::atomic<bool> static_host{false};
    std::atomic<bool> mismatch{false};
    // The failing transfer told the player why already (a full disk, a file that cannot be written).
    std::atomic<bool> failure_told{false};
    // The first failure, written by the worker that claimed it.
    Notice failure;
};

// One of the phase's concurrent transfers: takes units one at a time, each over
// its own connection, kept open from unit to unit.
class PhaseWorker {
public:
    PhaseWorker(PhaseState &phase, int id)
        : phase_(phase), run_(phase.run), id_(id), server_(phase.run.server), session_(phase.run) {}
    StepResult work();

private:
    StepResult fetch(const RequestUnit &unit);
    StepResult fetch_big();
    StepResult fetch_batch();
    StepResult fetch_singly();
    StepResult fetch_entry(std::size_t server);
    StepResult fetch_patched();
    bool patched(const File &entry);
    // The session over the unit's entries, from its first.
    void start_session() {
        session_.begin(work_, phase_.progress->total());
        session_.share_phase(phase_.progress, id_, opens_phase_);
    }
    StepResult fail(const std::u16string &text, Cause cause = {});
    // An entry's path as the server names it; one too long for that is cut, and the player told.
    std::string list_name(const std::u16string &path) const {
        bool cut = false;
        std::string name = utf16_to_utf8(path, &cut);
        if (cut) run_.tell(too_long_warning(path));
        return name;
    }
    StepResult fail(Notice notice);
    // A request to `server`.
    Request &prepared(std::string address, std::size_t server);
    Request &prepared(std::string address) { return prepared(std::move(address), server_); }
    const std::string &base() const { return run_.mirrors.address(server_); }
    // Where an entry's object is fetched alone in a codec.
    std::string address_of(const File &entry, protocol::Codec codec, std::size_t server) const {
        return protocol::object_address(run_.mirrors.address(server), list_name(entry.path), codec);
    }
    // The server this worker asks from now on: the one it asked, unless that
    // one failed since (for any worker), then the next that has not.
    std::size_t current_server() {
        server_ = run_.mirrors.usable_from(server_).value_or(server_);
        return server_;
    }
    // After a request to `server` failed as a server fails, while another is
    // there to turn to: `server` is not asked again in the run, and becomes
    // the next one. False, and nothing changed, otherwise.
    bool leave_server(const Request &request, CURLcode result, std::size_t &server);
    // After `server` answered that it lacks an object, while another is there
    // to ask: `server` becomes the next one, for this object only.
    bool ask_next_for_object(const Request &request, std::size_t &server) const;
    bool stopping() const { return run_.cancelled() || session_.phase_stopping(); }
    // Whether the host lacked the object just asked for in an extra codec, so
    // that the entry's next codec is to be tried.
    bool lacked(const CodecChoice &choice, const Request &request) const {
        return choice.has_next() && request.response_code() == 404 && !stopping();
    }

    PhaseState &phase_;
    RunContext &run_;
    int id_;
    std::size_t server_;  // the server this worker asks
    TransferSession session_;
    Request request_;
    std::vector<File> work_;
    bool opens_phase_ = false;  // the unit holds the phase's first entry
};

StepResult PhaseWorker::work() {
    if (!request_.valid()) return fail(phase_.files.front().path);
    StepResult result;
    while (result.ok() && !session_.phase_stopping()) {
        const std::size_t k = phase_.next_unit++;
        if (k >= phase_.units.size()) break;
        result = fetch(phase_.units[k]);
        if (session_.hash_mismatch()) phase_.mismatch = true;
    }
    return result;
}

StepResult PhaseWorker::fetch(const RequestUnit &unit) {
    work_.assign(phase_.files.begin() + static_cast<std::ptrdiff_t>(unit.first),
                 phase_.files.begin() + static_cast<std::ptrdiff_t>(unit.end));
    work_.emplace_back();
    opens_phase_ = unit.first == 0;
    current_server();
    start_session();
    if (unit.kind == RequestUnit::Kind::Patch) return fetch_patched();
    if (unit.kind == RequestUnit::Kind::Big) return fetch_big();
    if (unit.kind == RequestUnit::Kind::Batch && !phase_.static_host) return fetch_batch();
    return fetch_singly();
}

Request &PhaseWorker::prepared(std::string address, std::size_t server) {
    request_.reset();
    return request_.url(std::move(address))
        .common(run_)
        .next_server_waits(run_.mirrors.has_next(server))
        .on_body(file_write_callback, &session_)
        .cancel_when([this] { return stopping(); });
}

bool PhaseWorker::leave_server(const Request &request, CURLcode result, std::size_t &server) {
    if (stopping() || !server_failed(result, request.response_code())) return false;
    const std::optional<std::size_t> next = run_.mirrors.usable_from(server + 1);
    if (!next) return false;
    run_.mirrors.failed(server, server_cause(request.cause(result)));
    server = *next;
    return true;
}

bool PhaseWorker::ask_next_for_object(const Request &request, std::size_t &server) const {
    if (stopping() || request.response_code() != 404) return false;
    const std::optional<std::size_t> next = run_.mirrors.usable_from(server + 1);
    if (!next) return false;
    server = *next;
    return true;
}

// The player hears of the phase's first failure only (once every transfer has
// stopped); the others were stopped by it.
StepResult PhaseWorker::fail(Notice notice) {
    session_.abort_target();
    if (run_.cancelled()) return {StepResult::Kind::Cancelled};
    if (session_.claim_failure()) {
        if (session_.told_failure()) phase_.failure_told = true;
        else phase_.failure = std::move(notice);
    }
    return {StepResult::Kind::Failed};
}

StepResult PhaseWorker::fail(const std::u16string &text, Cause cause) {
    Notice notice;
    notice.caption = u"Unable to download...";
    notice.text = text;
    notice.cause = std::move(cause);
    return fail(std::move(notice));
}

StepResult PhaseWorker::fetch_big() {
    TransferSession &transfer = session_;
    const File &entry = transfer.current_entry();
    // What an earlier run received of this very entry is not asked for again;
    // a server that will not go on from there sends it all, once.
    std::optional<ResumeFile::Kept> kept = ResumeFile::find(transfer.current_target(), entry);
    CodecChoice codec(entry);
    std::size_t server = current_server();
    bool resume_refused = false;
    for (;;) {
        Request &request = prepared(address_of(entry, codec.current(), server), server);
        request.on_header(object_header_callback, &transfer);
        transfer.begin_request();
        const bool frames = codec.current() == protocol::Codec::zstd_frames;
        transfer.ask_frames(frames);
        // What was kept of one kind of object is nothing to go on from in another.
        if (kept && kept->frames.has_value() != frames) {
            ResumeFile::remove(transfer.current_target());
            kept.reset();
        }
        if (kept && !transfer.keep_answer(kept)) kept.reset();
        if (!kept) transfer.keep_answer(std::nullopt);
        // Everything was kept already (a run stopped just before the file went in place).
        if (transfer.at_end()) return {};
        if (kept) request.resume_from(kept->bytes, kept->validator);
        const CURLcode result = request.perform();
        if (result == CURLE_OK && transfer.at_end()) return {};
        if (kept && !resume_refused && !stopping() && (result == CURLE_RANGE_ERROR || transfer.resume_spoiled())) {
            transfer.abort_target();
            ResumeFile::remove(transfer.current_target());
            kept.reset();
            resume_refused = true;
            continue;
        }
        if (lacked(codec, request)) {
            codec.next();
            transfer.abort_target();
            ResumeFile::remove(transfer.current_target());
            kept.reset();
            continue;
        }
        // Another server goes on from what this one sent, if it holds the same bytes.
        if (leave_server(request, result, server) || ask_next_for_object(request, server)) {
            transfer.abort_target();
            kept = ResumeFile::find(transfer.current_target(), entry);
            codec = CodecChoice(entry);
            resume_refused = false;
            continue;
        }
        // An answer that ends before its stream does is a failure, however politely it ended.
        return fail(entry.path, request.cause(result));
    }
}

StepResult PhaseWorker::fetch_batch() {
    TransferSession &transfer = session_;
    std::u16string retried;
    while (!transfer.at_end()) {
        std::vector<std::string> names;
        protocol::CodecSet welcomed;
        for (std::size_t i = transfer.current(); i + 1 < work_.size(); ++i) {
            names.push_back(protocol::object_name(list_name(work_[i].path)));
            welcomed = welcomed | work_[i].codecs;
        }
        // The names stay those of bzip2 objects: a server that has an object in
        // a welcomed codec sends it in their place, one that does not sends what
        // it always sent.
        prepared(base() + "download.php").post(protocol::batch_body(protocol::join_names(names), welcomed));
        const std::size_t batch_start = transfer.current();
        transfer.begin_request();
        const CURLcode result = request_.perform();
        if (result == CURLE_OK) {
            // Streams missing from the end of a complete-looking answer leave the transfer short of them.
            if (!transfer.at_end()) return fail(transfer.current_entry().path, request_.cause(result));
            break;
        }
        const bool stopped = stopping();
        if (leave_server(request_, result, server_)) {
            transfer.abort_target();
            continue;
        }
        if (!stopped && transfer.current() == batch_start && lacks_batch_endpoint(request_.response_code())) {
            phase_.static_host = true;
            return fetch_singly();
        }
        // This answer says the server lacks one object: the next server is
        // asked for it alone, and the batch goes on here after it.
        const bool missing = transfer.bz_result() == BZ_DATA_ERROR_MAGIC && transfer.current_entry().size > 0 &&
                             protocol::missing_path(platform::to_utf8(transfer.server_text()));
        if (const std::optional<std::size_t> next = run_.mirrors.usable_from(server_ + 1); !stopped && missing && next) {
            transfer.abort_target();
            if (StepResult fetched = fetch_entry(*next); !fetched.ok()) return fetched;
            continue;
        }
        if (!stopped && ask_again(transfer.bz_result(), transfer.current_entry().path, retried)) {
            retried = transfer.current_entry().path;
            continue;
        }
        return fail(batch_failure(transfer.server_text(), transfer.current_entry().path, request_.cause(result)));
    }
    return {};
}

// A patch, when the player's file is exactly the version it starts from;
// whatever goes wrong with it, the whole object is fetched after it.
StepResult PhaseWorker::fetch_patched() {
    const File &entry = session_.current_entry();
    if (patched(entry)) return {};
    if (run_.cancelled() || session_.phase_stopping()) return fail(entry.path);
    start_session();
    return entry.size > big_entry_limit ? fetch_big() : fetch_singly();
}

bool PhaseWorker::patched(const File &entry) {
    const std::string players_file = session_.current_target();
    // With one patch offered (as publish makes them) it is asked for at once, and
    // the player's file is hashed while it arrives: the new file counts only if
    // the patch was made from it. Of several, the file's digest picks one first.
    const bool one_offer = entry.patches->size() == 1;
    Md5 local{};
    if (!one_offer && !file_digest_native(players_file, local)) return false;
    for (const File::PatchOffer &offer : *entry.patches) {
        if (!one_offer && offer.base != local) continue;
        prepared(protocol::patch_address(base(), list_name(entry.path), protocol::to_hex(offer.base)));
        session_.begin_request();
        session_.begin_patch(players_file, static_cast<std::uint64_t>(std::max<std::int64_t>(offer.size, 0)),
                             one_offer ? std::optional<Md5>(offer.base) : std::nullopt);
        const CURLcode result = request_.perform();
        const bool done = result == CURLE_OK && session_.at_end();
        session_.end_patch();
        return done;
    }
    return false;
}

// Where there is no batch endpoint, each object is fetched by a GET of its own.
StepResult PhaseWorker::fetch_singly() {
    while (!session_.at_end())
        if (StepResult fetched = fetch_entry(current_server()); !fetched.ok()) return fetched;
    return {};
}

// The session's current entry by a GET of its own, from `server` on.
StepResult PhaseWorker::fetch_entry(std::size_t server) {
    TransferSession &transfer = session_;
    const std::size_t fetching = transfer.current();
    const std::u16string path = transfer.current_entry().path;
    CodecChoice codec(transfer.current_entry());
    for (;;) {
        prepared(address_of(transfer.current_entry(), codec.current(), server), server);
        transfer.begin_request();
        transfer.ask_frames(codec.current() == protocol::Codec::zstd_frames);
        const CURLcode result = request_.perform();
        if (result == CURLE_OK && transfer.current() != fetching) return {};
        if (lacked(codec, request_)) {
            transfer.abort_target();
            codec.next();
            continue;
        }
        if (leave_server(request_, result, server) || ask_next_for_object(request_, server)) {
            transfer.abort_target();
            codec = CodecChoice(transfer.current_entry());
            continue;
        }
        return fail(path, request_.cause(result));
    }
}

// Several requests at once, at least two: one waits for the network while
// another decompresses, and every core decodes.
unsigned worker_count(std::size_t units) {
    return static_cast<unsigned>(std::min<std::size_t>(std::max(2u, platform::logical_processors()), units));
}

}  // namespace

StepResult download_phase(RunContext &run, std::vector<File> &files, std::int64_t total, bool batches) {
    if (!create_folders(run, files)) return {StepResult::Kind::Failed};
    if (files.empty()) {
        run.set_status(7);
        return {};
    }
    make_start_folder(run);
    const auto entries = static_cast<std::int64_t>(files.size() - 1);  // less the end marker
    run.update([&](Snapshot &s) {
        s.phase = Phase::Download;
        s.taskbar_progress = true;
        s.total = {0, total};
        s.files = {0, entries};
    });

    // A list published for a host without the batch endpoint says so: no batch is tried at all.
    PhaseState phase(run, files, batches, total);
    const unsigned count = worker_count(phase.units.size());
    std::vector<StepResult> results(count);
    {
        std::vector<std::jthread> threads;
        for (unsigned w = 1; w < count; ++w)
            threads.emplace_back([&, w] { results[w] = PhaseWorker(phase, static_cast<int>(w)).work(); });
        results[0] = PhaseWorker(phase, 0).work();
    }
    // Whatever the outcome, the phase leaves no file of the folder open.
    run.written.drain();
    for (const StepResult &result : results)
        if (result.kind == StepResult::Kind::Cancelled || (!result.ok() && run.cancelled()))
            return {StepResult::Kind::Cancelled};
    const bool failed = std::any_of(results.begin(), results.end(), [](const StepResult &r) { return !r.ok(); });
    // A file that arrived different from its entry was not put in place: the
    // folder is not up to date, whatever else arrived. Its box has been shown.
    if (failed || phase.mismatch) {
        const bool to_tell = failed && !phase.failure_told;
        if (to_tell && phase.failure.hint < 0) phase.failure.hint = try_again_kept;
        // The servers left behind on the way are named beside the last one's failure.
        if (to_tell) phase.failure.servers = run.mirrors.failures();
        run.fail_with(to_tell ? std::optional<Notice>(std::move(phase.failure)) : std::nullopt);
        return {StepResult::Kind::Failed};
    }
    run.set_status(6);
    return {};
}

}  // namespace engine
