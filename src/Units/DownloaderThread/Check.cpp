// The local check: which entries of the work list are already in place. One
// worker per logical processor takes entries one at a time from a shared index.
#include "EntryDigest.h"
#include "RunContext.h"

#include "Platform/Files.h"
#include "Platform/Utf.h"
#include "Platform/Process.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

namespace engine {

namespace {

class TCheckerThread : public platform::TThread {
public:
    TCheckerThread(bool CreateSuspended, int mode_, double lastUpdate_, std::vector<File> *files_,
                   std::int32_t *nextIndex_, platform::TMutex *lock_, RunContext *run_)
        : TThread(CreateSuspended), mode(mode_), lastUpdate(lastUpdate_), files(files_), nextIndex(nextIndex_),
          lock(lock_), run(run_) {
        StartIfNotSuspended();
    }
    ~TCheckerThread() override { WaitFor(); }

protected:
    void Execute() override;

private:
    // The bar shows the index handed out last.
    void UpdateProgress() {
        run->update([index = currentIndex](Snapshot &s) { s.total.done = index; });
    }
    bool is_up_to_date(const File &entry);
    bool current_content(const File &entry, std::int64_t local_size);
    static bool cut_short(std::int64_t local_size, const File &entry);

    int mode;
    double lastUpdate;
    std::vector<File> *files;
    std::int32_t *nextIndex;
    platform::TMutex *lock;
    RunContext *run;
    std::int64_t currentIndex = 0;
};

void TCheckerThread::Execute() {
    // A quick check costs a stat per entry: claimed one at a time, the lock and
    // the progress shown cost more than the stat. Entries whose content is read
    // are claimed one at a time, so that one thread does not get all the big ones.
    const std::int32_t claim = mode == 0 ? 1 : 64;
    while (true) {
        lock->Acquire();
        const std::int32_t first = *nextIndex;
        std::int32_t end = first;
        // Every entry but the end marker has a size: an empty file is listed with one byte.
        while (end - first < claim && (*files)[static_cast<std::size_t>(end)].size != 0) ++end;
        *nextIndex = end;
        currentIndex = end;
        UpdateProgress();
        lock->Release();
        if (end == first) return;
        for (std::int32_t i = first; i < end; ++i) {
            // A stopped run leaves the rest unjudged; nothing is fetched after it.
            if (run->cancelled()) return;
            File &entry = (*files)[static_cast<std::size_t>(i)];
            if (is_up_to_date(entry)) entry.size = 0;
        }
    }
}

// A file shorter than its entry is what a cut-off transfer leaves (the launcher
// killed, the disk full, the connection lost), so its timestamp proves nothing.
// An entry listed as empty enters the work with one byte; an empty file fits it.
bool TCheckerThread::cut_short(std::int64_t local_size, const File &entry) {
    return local_size < entry.size && !(entry.size == 1 && local_size == 0);
}

bool TCheckerThread::is_up_to_date(const File &entry) {
    unsigned file_mode = 0;
    const std::int64_t local_size = platform::list_file_size(entry.path, &file_mode);
    if (local_size < 0) return false;
    if (!current_content(entry, local_size)) return false;
    // Current content that the player cannot run (or may run, and should not)
    // needs its mode, not a download.
    if (entry.execute_bits >= 0 && (file_mode & 0111) != static_cast<unsigned>(entry.execute_bits))
        platform::set_execute_bits(entry.path, static_cast<unsigned>(entry.execute_bits));
    return true;
}

bool TCheckerThread::current_content(const File &entry, std::int64_t local_size) {
    if (entry.once) return true;
    if (entry.critical || mode == 0) {
        UpdateProgress();
        bool matches = false;
        if (int error = file_matches(entry.path, entry, matches)) {
            run->tell(system_error_notice(entry.path, error, NoticeIcon::None));
            return false;
        }
        return matches;
    }
    // Quick mode: only a newer entry needs fetching. NaN compares false, so it is fetched.
    return !cut_short(local_size, entry) && entry.timestamp_value() <= lastUpdate;
}

}  // namespace

namespace {

// Reads an open file in 64 KiB blocks into `digest`. A failed read ends the
// digest at what was read, which then does not match.
template <class Digest> void digest_open_file(platform::FileHandle &file, Digest &digest) {
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[65536]);
    while (true) {
        const std::int64_t n = file.read(buffer.get(), 65536);
        if (n <= 0) break;
        digest.update(buffer.get(), static_cast<std::size_t>(n));
    }
}

Md5 md5_of_open_file(platform::FileHandle &file) {
    protocol::Md5Hasher md5;
    digest_open_file(file, md5);
    return md5.finish();
}

}  // namespace

bool file_digest_native(const std::string &native_path, Md5 &digest) {
    platform::FileHandle file = platform::open_for_read(native_path);
    if (!file) return false;
    digest = md5_of_open_file(file);
    return true;
}

Notice system_error_notice(std::u16string text, int error, NoticeIcon icon) {
    Notice notice;
    notice.icon = icon;
    notice.caption = platform::to_utf16(std::to_string(error));
    notice.text = std::move(text);
    notice.cause = system_cause(u"", error);
    return notice;
}

int file_digest(const std::u16string &path, Md5 &digest) {
    platform::FileHandle file = platform::open_for_read(platform::resolve_path(path));
    if (!file) return errno;
    digest = md5_of_open_file(file);
    return 0;
}

int file_matches(const std::u16string &path, const File &entry, bool &matches) {
    matches = false;
    platform::FileHandle file = platform::open_for_read(platform::resolve_path(path));
    if (!file) return errno;
    EntryDigest digest(entry);
    digest_open_file(file, digest);
    matches = digest.matches();
    return 0;
}

std::int64_t check_files(RunContext &run, std::vector<File> &files, int mode, double lastUpdate) {
    if (run.cancelled()) return 0;

    // Critical entries first, keeping their order.
    std::size_t c = 0;
    while (c < files.size() && files[c].critical) ++c;
    for (std::size_t i = c + 1; i < files.size(); ++i)
        if (files[i].critical) std::swap(files[c++], files[i]);

    const auto n = static_cast<std::int64_t>(files.size());
    run.update([n](Snapshot &s) {
        s.phase = Phase::Check;
        s.status = {1, u"", true};
        s.total = {0, n};
    });

    platform::TMutex lock;
    std::int32_t nextIndex = 0;
    files.push_back(File());

    std::vector<std::unique_ptr<TCheckerThread>> workers;
    for (unsigned i = 0; i < platform::logical_processors(); ++i)
        workers.push_back(std::make_unique<TCheckerThread>(false, mode, lastUpdate, &files, &nextIndex, &lock, &run));
    while (!workers.empty()) {
        workers.back()->WaitFor();
        workers.pop_back();
    }

    std::int64_t total = 0;
    std::erase_if(files, [](const File &f) { return f.size == 0; });
    for (const File &f : files) total += f.size;
    if (!files.empty()) files.push_back(File());

    run.hide_status();
    return total;
}

}  // namespace engine
