// Files handed to the write-back are flushed and closed by the time finish()
// returns, never with many descriptors held at once, and a flush or a folder
// that fails is reported by finish().
#include "TempDir.h"

#include "Platform/Files.h"
#include "Platform/WriteBack.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

std::size_t open_descriptors() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Lowers the limit on open descriptors for the life of the object.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t limit) {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit tight = saved_;
        tight.rlim_cur = limit;
        setrlimit(RLIMIT_NOFILE, &tight);
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
    DescriptorLimit(const DescriptorLimit &) = delete;
    DescriptorLimit &operator=(const DescriptorLimit &) = delete;

private:
    rlimit saved_{};
};

TEST(WriteBack, FlushesAndClosesEveryFileWithFewDescriptorsOpen) {
    TempDir dir;
    const std::size_t before = open_descriptors();
    {
        platform::WriteBack written;
        // Far more files than descriptors allowed beyond those open now: a
        // write-back that held each until finish() would make creating one fail.
        const DescriptorLimit limit(before + 100);
        for (int i = 0; i < 3000; ++i) {
            const std::string path = (dir / ("f" + std::to_string(i))).string();
            platform::FileHandle file = platform::create_for_write(path);
            ASSERT_TRUE(file) << "file " << i << ": " << std::strerror(errno);
            const std::string text = "file " + std::to_string(i);
            ASSERT_TRUE(file.write_all(text.data(), text.size()));
            written.flush(std::move(file));
            written.renamed(path);
        }
        EXPECT_EQ(written.finish(), 0);
        EXPECT_EQ(open_descriptors(), before);
    }
    EXPECT_EQ(read_file(dir / "f2999"), "file 2999");
}

TEST(WriteBack, AFailedFlushOrFolderIsReportedOnce) {
    TempDir dir;
    platform::WriteBack written;
    // A device takes no flush: the system refuses it.
    written.flush(platform::open_for_append("/dev/null"));
    EXPECT_EQ(written.finish(), EINVAL);
    EXPECT_EQ(written.finish(), 0);

    // A file renamed into a folder that is gone by the end.
    fs::create_directories(dir / "gone");
    written.renamed((dir / "gone" / "file").string());
    fs::remove(dir / "gone");
    EXPECT_EQ(written.finish(), ENOENT);
    EXPECT_EQ(written.finish(), 0);
}

}  // namespace
