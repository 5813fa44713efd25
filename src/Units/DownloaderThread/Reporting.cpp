// The run's state and notices, as front ends read them.
#include "RunContext.h"

#include "Platform/Utf.h"

#include <chrono>

namespace engine {

namespace {
// Enough for every status line of a large update to reach a reader that looks
// ten times a second; one far behind misses the oldest.
constexpr std::size_t journal_limit = 16384;
}  // namespace

namespace {
std::vector<std::string> servers_of(const RunOptions &settings) {
    std::vector<std::string> servers{platform::to_utf8(settings.base_address)};
    // Addresses have files appended to them: one without its "/" is no mirror.
    for (const std::u16string &mirror : settings.mirrors)
        if (!mirror.empty() && mirror.back() == u'/') servers.push_back(platform::to_utf8(mirror));
    return servers;
}
}  // namespace

RunContext::RunContext(RunOptions options)
    : settings(std::move(options)), mirrors(servers_of(settings)), base(mirrors.address(0)) {
    if (!settings.clock)
        settings.clock = [] {
            return std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    result.stored_timestamp = settings.stored_timestamp;
}

void RunContext::changed_locked() {
    ++state_.version;
    if (state_.status != journaled_) {
        journaled_ = state_.status;
        state_.status_changes++;
        journal_.push_back({state_.status_changes, state_.status});
        if (journal_.size() > journal_limit) journal_.pop_front();
    }
    if (settings.observer) settings.observer(state_);
}

void RunContext::update(const std::function<void(Snapshot &)> &change) {
    bool finished = false;
    {
        std::lock_guard lock(mutex_);
        change(state_);
        changed_locked();
        finished = state_.phase == Phase::Finished;
    }
    if (finished) tell_front_end();
}

void RunContext::set_status(int index, std::u16string argument, bool shown) {
    update([&](Snapshot &s) { s.status = {index, std::move(argument), shown}; });
}

void RunContext::fail_with(std::optional<Notice> why) {
    update([](Snapshot &s) {
        // Before the download phase the bars follow the list or the launcher,
        // not the folder: once that failed, none of the folder is done.
        if (s.phase != Phase::Download) s.file = s.total = {0, 1};
        s.status = {could_not_update, u"", true};
        s.amounts_shown = false;
        s.transfers.clear();
        s.wire_rate.reset();
        s.seconds_left.reset();
        s.taskbar_progress = false;
    });
    if (why) tell(std::move(*why));
}

void RunContext::hide_status() {
    update([](Snapshot &s) { s.status.shown = false; });
}

Snapshot RunContext::snapshot() const {
    std::lock_guard lock(mutex_);
    return state_;
}

bool RunContext::finished() const {
    std::lock_guard lock(mutex_);
    return state_.phase == Phase::Finished;
}

void RunContext::wait_for_notice(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(notice_mutex_);
    noticed_.wait_for(lock, timeout, [&] { return news_ != seen_news_; });
    seen_news_ = news_;
}

namespace {

// The entries of a numbered journal after number `after`. The numbers follow
// one another: the first one wanted is found by its number.
template <class Entry>
std::vector<Entry> entries_after(const std::deque<Entry> &journal, std::uint64_t after) {
    std::vector<Entry> entries;
    if (journal.empty()) return entries;
    const std::uint64_t first = journal.front().number;
    for (std::size_t i = after >= first ? static_cast<std::size_t>(after - first + 1) : 0; i < journal.size(); ++i)
        entries.push_back(journal[i]);
    return entries;
}

}  // namespace

std::vector<StatusEntry> RunContext::status_lines(std::uint64_t after) const {
    std::lock_guard lock(mutex_);
    return entries_after(journal_, after);
}

void RunContext::journal_request(RequestEntry entry) {
    std::lock_guard lock(mutex_);
    entry.number = ++request_count_;
    requests_.push_back(std::move(entry));
    if (requests_.size() > journal_limit) requests_.pop_front();
}

std::vector<RequestEntry> RunContext::requests(std::uint64_t after) const {
    std::lock_guard lock(mutex_);
    return entries_after(requests_, after);
}

void RunContext::tell_front_end() {
    std::lock_guard lock(notice_mutex_);
    ++news_;
    noticed_.notify_all();
}

void RunContext::tell(Notice notice) {
    if (settings.notice_observer) settings.notice_observer(notice);
    std::unique_lock lock(mutex_);
    last_notice_ = notice;
    notices_.push_back(std::move(notice));
    const std::uint64_t mine = ++told_;
    ++state_.version;
    lock.unlock();
    tell_front_end();
    if (!settings.wait_for_player) return;
    lock.lock();
    acknowledged_changed_.wait(lock, [&] { return acknowledged_ >= mine || cancelled(); });
}

std::optional<Notice> RunContext::take_notice() {
    std::lock_guard lock(mutex_);
    if (notices_.empty()) return std::nullopt;
    Notice notice = std::move(notices_.front());
    notices_.pop_front();
    return notice;
}

void RunContext::acknowledge() {
    std::lock_guard lock(mutex_);
    ++acknowledged_;
    acknowledged_changed_.notify_all();
}

void RunContext::wake() {
    std::lock_guard lock(mutex_);
    acknowledged_changed_.notify_all();
}

}  // namespace engine
