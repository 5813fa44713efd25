#pragma once
// Files made durable in the background while a run goes on writing others,
// so that before it records what it wrote, a run waits only for the last few
// flushes and for its own files: never for the whole file system, nor for
// other programs' unwritten data on the same disk.
//
// A file handed over is flushed by one of a pool of threads and then closed.
// Flushes that run side by side share the file system's journal commits, so
// a file costs a small part of one flush; the pool also bounds how many
// handles wait, so that a run never holds many descriptors open. Past a
// thousand files one flush each costs more than flushing the whole file
// system once (about 80 µs a file against well under 10 µs, measured with
// 100,000 files of 1 KiB on ext4): the files after that are only closed, and
// finish() flushes the file system that holds the working folder.
#include "FileHandle.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace platform {

class WriteBack {
public:
    WriteBack() = default;
    ~WriteBack();  // waits for what was handed over
    WriteBack(const WriteBack &) = delete;
    WriteBack &operator=(const WriteBack &) = delete;

    // Takes `file`, written to its end: it reaches the disk in the background
    // and is closed then. Waits while the pool has enough handed over.
    void flush(FileHandle file);
    // The file at `path` was renamed into place: its folder, and the folders
    // above it (a folder the run made is a new name in its parent), are
    // flushed by finish().
    void renamed(const std::string &path);
    // Waits until every file handed over so far is on the disk and closed.
    // A failure is kept for finish().
    void drain();
    // Waits until every file handed over so far is on the disk, then flushes
    // the changed folders. 0, or the first failure's errno.
    int finish();

private:
    void work();

    std::mutex mutex_;
    std::condition_variable queued_, done_;
    std::deque<FileHandle> waiting_;
    std::size_t flushing_ = 0;
    std::size_t handed_over_ = 0;
    std::set<std::string> folders_;
    int error_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace platform
