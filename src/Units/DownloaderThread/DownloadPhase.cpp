// The download phase: big entries one request each, everything else in batches
// to "download.php".
#include "Request.h"
#include "Transfer.h"

#include "Platform/Files.h"
#include "Platform/MessageBox.h"
#include "Platform/Process.h"
#include "Platform/Utf.h"
#include "Protocol/Batch.h"

#include <unistd.h>

#include <map>
#include <optional>
#include <set>

namespace {

std::u16string with_slashes(std::u16string path) {
    for (char16_t &ch : path)
        if (ch == u'\\') ch = u'/';
    return path;
}

// The folder of the program that Start runs, with all its parents.
void make_start_folder(RunContext &run) {
    const std::u16string &run_custom = run.settings.run_custom;
    auto cut = run_custom.find_last_of(u"\\/:");
    std::string start_folder = platform::executable_folder() +
        platform::to_utf8(cut == std::u16string::npos ? u"" : with_slashes(run_custom.substr(0, cut)));
    if (platform::create_directories(platform::resolve_path(start_folder)) != 0)
        run.message_box(u"Nie utworzono dla run_custom", u"", platform::MsgIcon::Error);
}

// What the player is shown when a batch fails: the server's words without
// "Missing " and ".bz2", then the hint about letter case.
std::u16string batch_failure_text(RunContext &run, std::u16string text) {
    if (text.compare(0, 7, u"Missing") == 0) text = text.size() >= 12 ? text.substr(8, text.size() - 12) : u"";
    return text + u"\n" + run.message(12);
}

// What a run that was killed or lost power left staged in a folder it is about
// to write into again: never a real file, so it goes, but for the kept answers
// of big entries that this run fetches (it goes on from them).
void remove_stale_staging(const std::string &folder, const std::set<std::string> &resumable) {
    for (const std::string &name : platform::names_in(folder)) {
        const std::string path = folder == "." ? name : folder + "/" + name;
        if (TransferSink::is_staged_name(name) && !resumable.count(path)) ::unlink(path.c_str());
    }
}

// A host without the batch endpoint (an object store, a CDN, a web server
// without PHP) answers it with one of these.
bool lacks_batch_endpoint(long status) { return status == 403 || status == 404 || status == 405; }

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
    for (const File &f : files)
        if (f.size > big_entry_limit) resumable.insert(ResumeFile::path_for(platform::resolve_path(f.path)));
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
            run.message_box(folder, number_text(error), platform::MsgIcon::None);
            return false;
        }
    }
    return true;
}

StepResult download_phase(RunContext &run, TransferSession &transfer, std::vector<File> &files, std::int64_t total,
                          bool batches) {
    if (!create_folders(run, files)) return {StepResult::Kind::Failed};
    if (files.empty()) {
        run.set_status_index(7);
        run.ui.set_status_text(run.message(7));
        run.apply_ui();
        return {};
    }
    make_start_folder(run);
    run.set_taskbar_state(TaskbarState::Normal);
    transfer.begin(files, total);
    run.ui.set_total_position(0).set_total_max(total);
    run.apply_ui();

    auto fail = [&](const std::u16string &text, const std::u16string &cause = {}) {
        transfer.abort_target();
        if (run.cancelled()) return StepResult{StepResult::Kind::Cancelled};
        run.set_status_index(3);
        run.message_box(cause.empty() ? text : text + u"\n" + cause, u"Unable to download...", platform::MsgIcon::Error);
        run.ui.set_status_text(run.message(3));
        run.apply_ui();
        return StepResult{StepResult::Kind::Failed};
    };
    const std::string base = platform::to_utf8(run.settings.base_address);

    while (!transfer.at_end() && transfer.current_entry().size > big_entry_limit) {
        const File &entry = transfer.current_entry();
        // What an earlier run received of this very entry is not asked for again;
        // a server that will not go on from there sends it all, once.
        std::optional<ResumeFile::Kept> kept = ResumeFile::find(transfer.current_target(), entry);
        for (int attempt = 0;; ++attempt) {
            Request request;
            if (!request.valid()) return fail(entry.path);
            request.url(protocol::object_address(base, utf16_to_utf8(entry.path)))
                .common(run.settings)
                .on_body(file_write_callback, &transfer)
                .on_header(object_header_callback, &transfer)
                .cancel_when(run.cancelled);
            const std::size_t fetching = transfer.current();
            transfer.begin_request();
            if (kept && !transfer.keep_answer(kept)) kept.reset();
            if (!kept) transfer.keep_answer(std::nullopt);
            // Everything was kept already (a run stopped just before the file went in place).
            if (transfer.current() != fetching) break;
            if (kept) request.resume_from(kept->bytes, kept->validator);
            const CURLcode result = request.perform();
            if (result == CURLE_OK && transfer.current() != fetching) break;
            if (kept && attempt == 0 && !run.cancelled() &&
                (result == CURLE_RANGE_ERROR || transfer.resume_spoiled())) {
                transfer.abort_target();
                ResumeFile::remove(transfer.current_target());
                kept.reset();
                continue;
            }
            // An answer that ends before its stream does is a failure, however politely it ended.
            return fail(entry.path, request.cause(result));
        }
    }

    Request batch;
    if (!batch.valid()) return fail(transfer.current_entry().path);
    std::u16string retried;
    std::size_t i = transfer.current();
    const std::size_t n = files.size();
    std::int64_t sum = 0;
    std::string names;
    // A list published for such a host says so: no batch is tried at all.
    bool static_host = !batches;
    while (!static_host && i + 1 < n) {
        sum += files[i].size;
        names += utf16_to_utf8(files[i].path) + ".bz2*";
        if (sum > batch_limit || i == n - 2) {
            names.pop_back();
            batch.reset();
            batch.url(base + "download.php")
                .common(run.settings)
                .on_body(file_write_callback, &transfer)
                .post(protocol::batch_body(names))
                .cancel_when(run.cancelled);
            const std::size_t batch_start = transfer.current();
            transfer.begin_request();
            const CURLcode result = batch.perform();
            names.clear();
            sum = 0;
            if (result != CURLE_OK) {
                if (!run.cancelled() && transfer.current() == batch_start &&
                    lacks_batch_endpoint(batch.response_code())) {
                    static_host = true;
                    break;
                }
                if (!run.cancelled() && ask_again(transfer.bz_result(), transfer.current_entry().path, retried)) {
                    retried = transfer.current_entry().path;
                    i = transfer.current();
                    continue;
                }
                return fail(batch_failure_text(run, transfer.server_text()), batch.cause(result));
            }
            // Streams missing from the end of a complete-looking answer leave `current` short of them.
            if (transfer.current() <= i) return fail(transfer.current_entry().path, batch.cause(result));
        }
        ++i;
    }
    // Where there is no batch endpoint, each object is fetched by a GET of its
    // own, in order, over the connection the one request object keeps open.
    while (static_host && !transfer.at_end()) {
        const std::size_t fetching = transfer.current();
        const std::u16string path = transfer.current_entry().path;
        batch.reset();
        batch.url(protocol::object_address(base, utf16_to_utf8(path)))
            .common(run.settings)
            .on_body(file_write_callback, &transfer)
            .cancel_when(run.cancelled);
        transfer.begin_request();
        const CURLcode result = batch.perform();
        if (result != CURLE_OK || transfer.current() == fetching) return fail(path, batch.cause(result));
    }
    // A file that arrived different from its entry was not put in place: the
    // folder is not up to date, whatever else arrived. Its box has been shown.
    if (transfer.hash_mismatch()) {
        run.set_status_index(3);
        run.ui.set_status_text(run.message(3));
        run.apply_ui();
        return {StepResult::Kind::Failed};
    }
    run.set_status_index(6);
    run.ui.set_status_text(run.message(6));
    run.apply_ui();
    return {};
}
