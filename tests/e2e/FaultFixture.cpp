/*
 * Builds the fixture for faulty-update tests and the checks that follow them. SetUp writes a
 * source tree, publishes it at a fixed time, puts a fault proxy in front of the published tree and
 * points a client at that proxy, so tests inject faults between SetUp and run. The expect helpers
 * compare the client's folder and data.dat with the source and the publishing time. SmallDisk
 * mounts a sized tmpfs over a folder and can later remount it larger or read-only.
 * run_unprivileged gives the client's folder to uid 65534 and routes its runs through setpriv.
 */
#include "FaultFixture.h"

#include <sys/mount.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// Passed to publish and expected back in data.dat; earlier_update_at is smaller, so every
// published entry counts as newer than it.
constexpr double published_at = 44562.5;
constexpr double earlier_update_at = 44000.0;

// data.dat holds the double's raw 8 bytes in host byte order, so the expected content is built the
// same way.
std::string time_bytes(double days) {
    auto bits = std::bit_cast<std::uint64_t>(days);
    return std::string(reinterpret_cast<const char *>(&bits), sizeof bits);
}

// Sizes and digests in place of contents: a failure then prints a readable difference.
std::map<std::string, std::string> fingerprints(const std::filesystem::path &folder,
                                                const std::vector<std::string> &leave_out = {}) {
    std::map<std::string, std::string> prints;
    for (const auto &[name, content] : folder_contents(folder, leave_out))
        prints[name] = std::to_string(content.size()) + " bytes, MD5 " + md5_hex(content);
    return prints;
}

}  // namespace

void FaultyUpdate::SetUp() {
    write_file(source / "Brindlefen.exe", "#!/bin/sh\necho game\n");
    // Two random megabytes make the stream long enough to be cut in places that
    // leave part of the file written; the rest keeps publishing quick.
    write_file(source / big_file, random_bytes(random_bytes_, 7) + std::string((7 << 20) + 4096, 'x'));
    for (int i = 0; i < 8; ++i)
        write_file(source / ("Maps/tile" + std::to_string(i) + ".map"), random_bytes((96 + 8 * i) * 1024, 20 + i));
    // The tree is published before the proxy starts serving it, and the client is stamped with the
    // proxy's address, so this order is required.
    publish(source.path(), tree.path(), published_at, publish_options_);
    proxy = std::make_unique<FaultProxy>(tree.path());
    client = std::make_unique<CliClient>(proxy->base_url());
}

ProcessResult FaultyUpdate::run() const {
    ProcessResult result = client->run({}, std::chrono::seconds(150));
    EXPECT_FALSE(result.killed_at_limit) << "the launcher hangs";
    return result;
}

void FaultyUpdate::install_earlier_update() const { write_file(*client / "data.dat", time_bytes(earlier_update_at)); }

std::string FaultyUpdate::data_dat() const { return read_file(*client / "data.dat"); }

void FaultyUpdate::expect_published_state() const {
    // The folder must match the source exactly: an extra file or a cut file changes the map.
    EXPECT_EQ(fingerprints(client->folder(), {"launcher-cli", "data.dat"}), fingerprints(source.path()));
    EXPECT_EQ(data_dat(), time_bytes(published_at));
}

void FaultyUpdate::expect_next_run_mends_the_folder() {
    // The fault is cleared first, so this run sees only honest answers.
    proxy->heal();
    ProcessResult next = run();
    EXPECT_EQ(next.exit_code, 0) << next.err;
    EXPECT_EQ(next.err, "");
    EXPECT_EQ(last_status_line(next.out), "You may start the game") << next.out;
    expect_published_state();
}

SmallDisk::SmallDisk(const std::filesystem::path &folder, const std::string &size) : folder_(folder) {
    std::filesystem::create_directories(folder);
    // Mounting needs privilege; on failure error_ keeps the errno text for the caller.
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    if (!mounted_) error_ = std::strerror(errno);
}

SmallDisk::~SmallDisk() {
    // A lazy detach, so a file still open on the disk does not make the unmount fail.
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

bool SmallDisk::grow(const std::string &size) {
    return ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT, ("size=" + size).c_str()) == 0;
}

bool SmallDisk::make_read_only() {
    return ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

std::string run_unprivileged(CliClient &client) {
    // A process that is not root cannot override file modes, so the launcher runs as is and "" is
    // returned.
    if (::geteuid() != 0) return "";
    std::vector<std::string> nobody{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    std::vector<std::string> probe = nobody;
    probe.push_back("true");
    // setpriv is tried on `true` before any ownership changes, so a failure leaves the folder
    // untouched.
    if (run_process(probe, client.folder()).exit_code != 0) return "setpriv cannot switch to uid 65534 here";
    for (const auto &entry : std::filesystem::recursive_directory_iterator(client.folder()))
        if (::lchown(entry.path().c_str(), 65534, 65534) != 0) return std::string("lchown: ") + std::strerror(errno);
    if (::lchown(client.folder().c_str(), 65534, 65534) != 0) return std::string("lchown: ") + std::strerror(errno);
    client.run_through(nobody);
    return "";
}
