// The bytes of a transfer: the list into memory, and bzip2 streams decompressed,
// hashed and written into the client folder in one pass, a sink per entry.
#include "Transfer.h"

#include "Engine/Excerpt.h"
#include "Platform/Files.h"
#include "Platform/Process.h"
#include "Platform/Utf.h"


#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace engine {

namespace {

// Header names are case-insensitive; over HTTP/2 they arrive in lower case.
bool names_content_length(std::string_view line) {
    static constexpr std::string_view name = "content-length:";
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::search(line.begin(), line.end(), name.begin(), name.end(),
                       [&](char a, char b) { return lower(a) == b; }) != line.end();
}

}  // namespace

void TransferSession::begin_list(std::int64_t shown_max, ListBytes take) {
    list_bytes_ = std::move(take);
    list_taken_ = 0;
    list_failure_ = nullptr;
    list_length_ = shown_max;
    list_shown_ = 0;
    last_tick_ = run_.now();
}

void TransferSession::end_list() {
    list_bytes_ = nullptr;
    if (list_failure_) std::rethrow_exception(std::exchange(list_failure_, nullptr));
}

bool PhaseProgress::claim_failure(int worker) {
    int none = -1;
    return failing_.compare_exchange_strong(none, worker) || none == worker;
}

std::int64_t PhaseProgress::written() {
    std::int64_t sum = finished_bytes;
    for (const auto &[worker, f] : fetching) sum += f.written;
    shown_total = std::max(shown_total, sum);
    return shown_total;
}

void PhaseProgress::show(Snapshot &s, std::int64_t now) {
    const std::int64_t done = written();
    s.total = s.fetched = {done, total_};
    s.files.done = finished_files;
    // Each chunk changes only the bytes of a row; its paths are copied when a transfer starts or ends.
    if (rows_changed || s.transfers.size() != fetching.size()) {
        s.transfers.clear();
        for (const auto &[worker, f] : fetching) s.transfers.push_back({f.path, f.written, f.size});
        rows_changed = false;
    } else {
        auto row = s.transfers.begin();
        for (const auto &[worker, f] : fetching) (row++)->done = f.written;
    }
    if (auto on_show = fetching.find(shown); on_show != fetching.end()) {
        s.file = {on_show->second.written, on_show->second.size};
        s.status = {-4, on_show->second.path, true};
    }
    time_left.add(now, done);
}

void TransferSession::tell(Notice notice) {
    if (!tells_failure()) return;
    told_failure_ = true;
    run_.fail_with(std::move(notice));
}

void TransferSession::begin(std::vector<File> &work, std::int64_t total, std::string folder) {
    work_ = &work;
    folder_ = std::move(folder);
    current_ = 0;
    received_ = 0;
    hash_mismatch_ = false;
    self_phase_ = false;
    // Read once per phase, not per entry: finding it is a system call.
    own_name_ = platform::to_utf16(platform::executable_name());
    share_phase(std::make_shared<PhaseProgress>(total), 0, true);
    phase_->last_tick = run_.now();
}

void TransferSession::share_phase(std::shared_ptr<PhaseProgress> phase, int worker, bool opens_phase) {
    phase_ = std::move(phase);
    worker_ = worker;
    opens_phase_ = opens_phase;
}

void TransferSession::begin_self(std::vector<File> &work, std::int64_t total, std::string folder) {
    begin(work, total, std::move(folder));
    self_phase_ = true;
}

void TransferSession::drop_kept() {
    keeper_.reset();
    if (keeping_ || resuming_) ResumeFile::remove(keep_target_);
    keeping_ = resuming_ = false;
}

void TransferSession::abort_target() {
    if (sink_ && keeps_staged()) static_cast<TransferSink &>(*sink_).leave();
    sink_.reset();
    // What a big entry's answer brought stays for the next run to go on from.
    keeper_.reset();
    keeping_ = resuming_ = false;
}

std::string TransferSession::native(const std::u16string &path) const {
    return platform::resolve_path(folder_.empty() ? path : platform::to_utf16(folder_) + path);
}

// Refused before a byte is written: a server that lists more than the disk
// holds must not fill it (the old file stays until the new one is complete).
// Reading the free space for each of many small files costs more than writing
// them: a figure read for the same folder stands while what was claimed since,
// and this entry, fit in half of it.
bool TransferSession::has_room(const std::string &target, std::int64_t need) {
    const std::size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    if (folder != room_.folder || room_.free < 0 || room_.claimed + need > room_.free / 2) {
        room_.free = platform::free_bytes(folder);
        room_.folder = std::move(folder);
        room_.claimed = 0;
    }
    const std::int64_t free = room_.free - room_.claimed;
    if (room_.free < 0 || need <= free) {
        room_.claimed += need;
        return true;
    }
    char text[160];
    std::snprintf(text, sizeof text, ": %lld MB needed, %lld MB free.", static_cast<long long>((need + 999999) / 1000000),
                  static_cast<long long>(free / 1000000));
    Notice notice;
    notice.caption = u"Error";
    notice.text = u"Not enough disk space for " + entry().path + platform::to_utf16(text);
    notice.hint = free_space_then_retry;
    tell(std::move(notice));
    return false;
}

bool TransferSession::open_target(const std::u16string &path, int &error) {
    const std::string target = native(path);
    // A kept answer grows beside the staged file by the compressed bytes that arrive.
    if (!has_room(target, entry().size + (keeping_ && !frames_ ? answer_length_ : 0))) {
        error = 0;
        return false;
    }
    if (patch_base_.empty())
        sink_ = TransferSink::open(target, entry(), error, &run_.written, frames_);
    else
        sink_ = PatchSink::open(target, entry(), patch_base_, patch_size_, error, &run_.written, patch_base_digest_);
    return sink_ != nullptr;
}

// The status names the file; the phase's first target also shows the transfer
// labels, whichever of its transfers gets there first.
void TransferSession::report_entry_start() {
    const std::int64_t now = run_.now();
    run_.update([&](Snapshot &s) {
        if (phase_stopping()) return;
        PhaseProgress &phase = *phase_;
        phase.fetching[worker_] = {entry().path, entry().size, 0};
        phase.rows_changed = true;
        phase.shown = worker_;
        if (phase.first_start()) {
            s.amounts_shown = true;
            s.wire_rate.reset();
        }
        phase.show(s, now);
    });
}

// The status line and the file bar go on with another transfer still going.
void TransferSession::report_idle() {
    const std::int64_t now = run_.now();
    run_.update([&](Snapshot &s) {
        PhaseProgress &phase = *phase_;
        phase.fetching.erase(worker_);
        phase.rows_changed = true;
        if (phase_stopping()) return;
        if (phase.shown == worker_ && !phase.fetching.empty()) phase.shown = phase.fetching.begin()->first;
        phase.show(s, now);
    });
}

// The launcher's own file is never written over while it runs: an entry under
// its name goes beside it (and the self entry always does), wherever the entry
// stands in the list.
std::u16string TransferSession::target_of(const File &entry) const {
    if (self_phase_ || entry.path == own_name_) return entry.path + u".new";
    return entry.path;
}

// The first target of a phase; a later transfer's first target is just the
// next one of the phase.
bool TransferSession::open_first_target() {
    if (!opens_phase_) return open_next_target();
    const std::u16string target = target_of(entry());
    // A repeated phase starts its first target afresh.
    sink_.reset();
    int error = 0;
    if (!open_target(target, error)) {
        if (error) {
            Notice notice = system_error_notice(u"", error, NoticeIcon::Error);
            notice.message = 11;
            notice.cause.path = target;
            tell(std::move(notice));
        }
        return false;
    }
    report_entry_start();
    return true;
}

bool TransferSession::open_next_target() {
    int error = 0;
    const std::u16string target = target_of(entry());
    if (!open_target(target, error)) {
        if (error) tell(system_error_notice(target, error, NoticeIcon::None));
        return false;
    }
    report_entry_start();
    return true;
}

// The end of an entry's stream: check it, and move on to the next entry to fetch.
bool TransferSession::finish_entry(SinkEvent event) {
    sink_.reset();
    const std::int64_t now = run_.now();
    run_.update([&](Snapshot &s) {
        PhaseProgress &phase = *phase_;
        phase.finished_bytes += entry().size;
        if (event == SinkEvent::Verified) ++phase.finished_files;
        if (auto mine = phase.fetching.find(worker_); mine != phase.fetching.end()) mine->second.written = 0;
        if (!phase_stopping()) phase.show(s, now);
    });
    if (event == SinkEvent::Mismatched) {
        Notice notice;
        notice.caption = entry().path;
        notice.text = u"Hashes mismatch!";
        run_.tell(std::move(notice));
        hash_mismatch_ = true;
    }
    std::vector<File> &list = *work_;
    ++current_;
    while (current_ < list.size() && list[current_].size == 0 && !list[current_].path.empty()) ++current_;
    if (!at_end()) return open_next_target();
    report_idle();
    return true;
}

// Damaged data ends the request: the player hears what the server sent (when it
// is text) and what the data was.
std::size_t TransferSession::fail(const char *data, std::size_t n, int why, std::string_view codec) {
    Notice notice;
    notice.icon = NoticeIcon::None;
    notice.caption = u"BZ_Error: " + platform::to_utf16(std::to_string(bz_result_));
    notice.cause.path = at_end() ? u"" : entry().path;
    notice.cause.message = why;
    notice.cause.words = platform::to_utf16(codec);
    notice.cause.server_text = server_excerpt(std::string_view(data, n));
    sink_.reset();
    tell(std::move(notice));
    return 0;
}

void TransferSession::report_chunk() {
    // The sums are read while the state is held: a later sum is never shown before an earlier one.
    const std::int64_t now = run_.now();
    run_.update([&](Snapshot &s) {
        if (phase_stopping()) return;
        PhaseProgress &phase = *phase_;
        if (auto mine = phase.fetching.find(worker_); mine != phase.fetching.end())
            mine->second.written = sink_ ? sink_->decoded_out() : 0;
        phase.show(s, now);
        phase.wire_speed.add(now, phase.received());
        // The speed and the time left move once a second, as averages of the
        // last few: a batch's bursts and pauses would make each second's figure jump.
        if (now - phase.last_tick > RunContext::tick_frequency) {
            if (const std::optional<double> rate = phase.wire_speed.rate()) s.wire_rate = rate;
            s.seconds_left = phase.time_left.seconds(phase.total());
            phase.last_tick = now;
        }
    });
}

std::size_t header_callback(char *data, std::size_t size, std::size_t count, void *p) {
    auto &session = *static_cast<TransferSession *>(p);
    const std::size_t n = size * count;
    const std::string_view line(data, n);
    if (names_content_length(line)) {
        std::string value(line.substr(line.find(':') + 1));
        std::int64_t length = std::strtoll(value.c_str(), nullptr, 10);
        if (length > TransferSession::list_limit) return 0;
        session.list_length_ = length;
        session.run_.update([length](Snapshot &s) { s.file = s.total = {0, length}; });
    }
    return n;
}

std::size_t list_write_callback(char *data, std::size_t size, std::size_t count, void *p) {
    auto &session = *static_cast<TransferSession *>(p);
    const std::size_t n = size * count;
    // The bound is on the list as decoded: a small compressed answer can unpack to any size.
    session.list_taken_ += static_cast<std::int64_t>(n);
    if (session.list_taken_ > TransferSession::list_limit) return 0;
    try {
        session.list_bytes_(std::string_view(data, n));
    } catch (...) {
        // Nothing may be thrown through libcurl: the request stops, and end_list() throws.
        session.list_failure_ = std::current_exception();
        return 0;
    }
    return n;
}

// Shown in bytes as sent, the unit of the Content-Length that sized the bars,
// whether or not the list came compressed.
void TransferSession::list_received(std::int64_t got) {
    if (got == list_shown_) return;
    list_shown_ = got;
    const std::int64_t now = run_.now();
    const double seconds =
        static_cast<double>(std::max<std::int64_t>(now - last_tick_, 1)) / RunContext::tick_frequency;
    run_.update([&](Snapshot &s) {
        s.file = s.total = {got, list_length_};
        s.wire_rate = static_cast<double>(got) / seconds;
    });
}

std::size_t file_write_callback(char *data, std::size_t size, std::size_t count, void *p) {
    auto &session = *static_cast<TransferSession *>(p);
    const std::size_t n = size * count;
    if (session.phase_stopping()) return 0;
    // The target first: bytes are kept only for an entry that can be written.
    if (!session.sink_ && !session.at_end()) {
        const bool opened = session.received_ == 0 ? session.open_first_target() : session.open_next_target();
        if (!opened) return 0;
    }
    if (session.keeping_ && !session.keeper_) {
        // A resumed answer: its file was opened before the server said how much more comes.
        const std::int64_t kept_bytes = session.frames_ ? 0 : session.answer_length_;
        if (session.resuming_ && session.sink_ &&
            !session.has_room(session.keep_target_, kept_bytes + session.entry().size - session.sink_->decoded_out()))
            return 0;
        if (session.resuming_) session.keeper_ = ResumeFile::append(session.keep_target_);
        else if (session.frames_)
            session.keeper_ = ResumeFile::start_frames(session.keep_target_, session.entry(), session.validator_);
        else session.keeper_ = ResumeFile::start(session.keep_target_, session.entry(), session.validator_);
        session.keeping_ = session.keeper_ != nullptr;
    }
    if (session.keeper_ && !session.frames_) session.keeper_->keep(data, n);
    const std::size_t taken = session.take(data, n);
    if (session.frames_) session.note_frames();
    return taken;
}

void TransferSession::note_frames() {
    if (!keeper_ || !sink_ || !patch_base_.empty()) return;
    const FrameEnd &end = static_cast<const TransferSink &>(*sink_).last_frame_end();
    if (end == noted_ || end.decoded == 0) return;
    // Noted once its bytes were handed to the file: a run killed after this finds them there.
    keeper_->mark(end);
    noted_ = end;
}

std::size_t object_header_callback(char *data, std::size_t size, std::size_t count, void *p) {
    auto &session = *static_cast<TransferSession *>(p);
    const std::size_t n = size * count;
    const std::string_view line(data, n);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return n;
    std::string name(line.substr(0, colon));
    for (char &c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.remove_suffix(1);
    if (name == "content-length") session.answer_length_ = std::strtoll(std::string(value).c_str(), nullptr, 10);
    // A strong ETag names exactly these bytes; Last-Modified is the fallback.
    if (name == "etag" && !value.starts_with("W/")) session.validator_ = value;
    else if (name == "last-modified" && session.validator_.empty()) session.validator_ = value;
    return n;
}

std::string TransferSession::current_target() const {
    return native(target_of((*work_)[current_]));
}

bool TransferSession::keep_answer(const std::optional<ResumeFile::Kept> &kept) {
    keeper_.reset();
    validator_.clear();
    answer_length_ = 0;
    keep_target_ = current_target();
    keeping_ = true;
    resuming_ = kept.has_value();
    resume_spoiled_ = false;
    noted_ = {};
    if (!kept) return true;
    validator_ = kept->validator;
    if (kept->frames ? frames_ && reopen_frames(*kept->frames) : refeed_kept()) return true;
    sink_.reset();
    keeping_ = resuming_ = false;
    ResumeFile::remove(keep_target_);
    return false;
}

bool TransferSession::reopen_frames(const FrameEnd &kept) {
    int error = 0;
    sink_ = TransferSink::resume(keep_target_, entry(), kept, error, &run_.written);
    if (!sink_) return false;
    noted_ = kept;
    report_entry_start();
    report_chunk();
    return true;
}

bool TransferSession::refeed_kept() {
    std::size_t taken = 0;
    const bool read = ResumeFile::read_kept(keep_target_, [&](const char *data, std::size_t n) {
        taken = take(data, n);
        return taken == n;
    });
    return read && taken > 0 && !resume_spoiled_;
}

std::size_t TransferSession::take(const char *data, std::size_t n) {
    TransferSession &session = *this;
    if (!session.sink_ && !session.at_end()) {
        const bool opened = session.received_ == 0 ? session.open_first_target() : session.open_next_target();
        if (!opened) return 0;
    }
    std::size_t taken = 0;
    while (taken < n) {
        if (!session.sink_) {
            // Data after the last entry's stream: there is no stream left to read it.
            session.bz_result_ = BZ_PARAM_ERROR;
            return session.fail(data, n, data_after_last, "");
        }
        const SinkStep step = session.sink_->feed(data + taken, n - taken);
        session.bz_result_ = step.bz_result;
        // A resumed stream that does not decode to the listed file is no fault of
        // the server's: the entry is fetched again from its beginning.
        if (session.resuming_ && (step.event == SinkEvent::Damaged || step.event == SinkEvent::BeyondSize ||
                                  step.event == SinkEvent::Mismatched || step.event == SinkEvent::NotBzip2)) {
            session.resume_spoiled_ = true;
            session.sink_.reset();
            session.keeper_.reset();
            ResumeFile::remove(session.keep_target_);
            return 0;
        }
        switch (step.event) {
        case SinkEvent::NeedMore:
            taken = n;
            break;
        case SinkEvent::Verified:
        case SinkEvent::Mismatched:
            // A patch that made another file is no file at all: the whole object follows.
            if (step.event == SinkEvent::Mismatched && !session.patch_base_.empty()) {
                session.sink_.reset();
                return 0;
            }
            taken += step.consumed;
            if (session.keeper_ || session.keeping_) session.drop_kept();
            if (!session.finish_entry(step.event)) return 0;
            break;
        case SinkEvent::NotBzip2:
            // Text in place of a stream: the server reports a missing object.
            session.server_text_ = platform::to_utf16(std::string_view(data, n));
            session.received_ += static_cast<std::int64_t>(taken + step.consumed);
            session.phase_->add(static_cast<std::int64_t>(taken + step.consumed));
            return 0;
        // The answer so far is known bad: nothing of it is worth going on from.
        case SinkEvent::BeyondSize:
            session.bz_result_ = BZ_DATA_ERROR;
            session.sink_->discard();
            session.drop_kept();
            return session.fail(data, n, data_beyond_size, session.sink_->codec());
        case SinkEvent::Damaged:
            session.drop_kept();
            return session.fail(data, n, data_damaged, session.sink_->codec());
        case SinkEvent::WriteError: {
            const std::string text = "n = " + std::to_string(step.written) +
                                     ", sizeof(buffer) - strm.avail_out = " + std::to_string(step.produced);
            Notice notice = system_error_notice(platform::to_utf16(text), step.error, NoticeIcon::Error);
            // The new file is whole and verified, but the player's copy is held
            // open by the game or another program: the staged copy is dropped and
            // the next run, with the program closed, fetches it again.
            if (step.error == EBUSY) {
                notice.text.clear();
                notice.message = 11;
            }
            notice.cause.path = session.entry().path;
            session.tell(std::move(notice));
            return 0;
        }
        }
    }
    session.received_ += static_cast<std::int64_t>(n);
    session.phase_->add(static_cast<std::int64_t>(n));
    session.report_chunk();
    return n;
}

}  // namespace engine
