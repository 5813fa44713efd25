#include "WriteBack.h"

#include "Files.h"

#include <utility>

namespace platform {

namespace {
// Measured on ext4: 1 KiB files flushed one after the other cost about 1 ms
// each, 32 side by side about 25 µs each; more threads gain little.
constexpr std::size_t pool_size = 32;
// Handles waiting beyond the ones being flushed: few enough for any limit
// on open descriptors, enough that a writer rarely waits.
constexpr std::size_t most_waiting = 32;
// Files flushed one by one; the run flushes the file system for more.
constexpr std::size_t most_flushed_alone = 1000;
}  // namespace

WriteBack::~WriteBack() {
    drain();
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    for (std::thread &thread : threads_) thread.join();
}

void WriteBack::flush(FileHandle file) {
#ifdef _WIN32
    // Nothing to wait for (see FileHandle::flush_data), and the file must be
    // closed before it can be renamed.
    file.close();
    return;
#endif
    std::unique_lock lock(mutex_);
    if (++handed_over_ > most_flushed_alone) {
        lock.unlock();
        file.close();
        return;
    }
    done_.wait(lock, [this] { return waiting_.size() < most_waiting; });
    waiting_.push_back(std::move(file));
    if (threads_.size() < pool_size && threads_.size() < waiting_.size() + flushing_)
        threads_.emplace_back([this] { work(); });
    queued_.notify_one();
}

void WriteBack::renamed(const std::string &path) {
    const std::lock_guard lock(mutex_);
    // From the deepest folder up: one already noted was noted with its parents.
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || path[0] != '/') folders_.insert(".");
    for (; slash != std::string::npos && slash > 0; slash = path.rfind('/', slash - 1))
        if (!folders_.insert(path.substr(0, slash + 1)).second) break;
}

void WriteBack::drain() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return waiting_.empty() && flushing_ == 0; });
}

int WriteBack::finish() {
    std::set<std::string> folders;
    int error = 0;
    bool whole_file_system = false;
    drain();
    {
        const std::lock_guard lock(mutex_);
        folders.swap(folders_);
        error = std::exchange(error_, 0);
        whole_file_system = std::exchange(handed_over_, 0) > most_flushed_alone;
    }
    if (whole_file_system) {
        // Every file and folder of this run is on the file system of the working folder.
        if (const int failed = sync_file_system("."); failed && !error) error = failed;
        return error;
    }
    for (const std::string &folder : folders)
        if (const int failed = sync_folder(folder); failed && !error) error = failed;
    return error;
}

void WriteBack::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        queued_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        FileHandle file = std::move(waiting_.front());
        waiting_.pop_front();
        ++flushing_;
        lock.unlock();
        int error = file.flush_data();
        if (const int closed = file.close(); closed && !error) error = closed;
        lock.lock();
        --flushing_;
        if (error && !error_) error_ = error;
        done_.notify_all();
    }
}

}  // namespace platform
