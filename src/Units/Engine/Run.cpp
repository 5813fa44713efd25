/*
 * Ties a RunContext, which holds the run's shared state, to the downloader thread built on it.
 * start, cancel and wait drive the thread, and every read is handed on to the context. A bad base
 * address is read from the context as constructed, and the thread is then never started or waited
 * for.
 */
#include "Engine/Run.h"

#include "DownloaderThread/RunContext.h"

#include "Platform/Utf.h"

#include <cstring>

namespace engine {

Cause system_cause(std::u16string path, int error) {
    Cause cause;
    cause.path = std::move(path);
    cause.system_error = error;
    cause.system_words = platform::to_utf16(std::strerror(error));
    return cause;
}

// The context is made first because the thread is built on it; bad_address_ reads the outcome that
// the new context already holds.
Run::Run(RunOptions options)
    : context_(std::make_unique<RunContext>(std::move(options))),
      thread_(std::make_unique<TDownloaderThread>(true, *context_)),
      bad_address_(context_->result.outcome == Outcome::BadAddress) {}

Run::~Run() {
    cancel();
    thread_.reset();
}

void Run::start() {
    if (bad_address_) return;
    thread_->Start();
}

void Run::cancel() {
    // The thread is flagged to stop before the context is woken.
    thread_->Terminate();
    context_->wake();
}

void Run::wait() {
    if (bad_address_) return;
    thread_->WaitFor();
}

bool Run::finished() const { return context_->finished(); }

Snapshot Run::snapshot() const { return context_->snapshot(); }

void Run::wait_for_notice(std::chrono::milliseconds timeout) const { context_->wait_for_notice(timeout); }

std::vector<StatusEntry> Run::status_lines(std::uint64_t after) const { return context_->status_lines(after); }
std::vector<RequestEntry> Run::requests(std::uint64_t after) const { return context_->requests(after); }

std::optional<Notice> Run::take_notice() { return context_->take_notice(); }

void Run::acknowledge() { context_->acknowledge(); }

RunResult Run::result() const {
    // The run's thread writes the result before it counts as finished.
    if (!bad_address_ && !finished()) return {};
    return context_->result;
}

}  // namespace engine
