#pragma once
// A published client served through a FaultProxy and a launcher stamped with the
// proxy's address: for runs that go wrong, and the runs after them that must mend
// the folder.
#include "CliClient.h"
#include "FaultProxy.h"

#include <gtest/gtest.h>

#include <memory>

// Above 9 MiB, so fetched by a request of its own.
inline const std::string big_entry = "Data\\Textures.pak";
inline const std::string big_file = "Data/Textures.pak";
// Somewhere in the middle of the one batch that carries the small entries.
inline const std::string batch_entry = "Maps\\tile3.map";
inline const std::string batch_file = "Maps/tile3.map";

inline const std::string could_not_update = "Could not update files\n";

// A tmpfs on a folder for the life of the object: a disk that fills up, or
// one that is read-only.
class SmallDisk {
public:
    SmallDisk(const std::filesystem::path &folder, const std::string &size);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    bool mounted() const { return mounted_; }
    const std::string &error() const { return error_; }
    // More room; the files on it stay.
    bool grow(const std::string &size);
    // Read-only from now on; the files on it stay.
    bool make_read_only();

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
    std::string error_;
};

// Root writes to read-only files; the launcher has to run as someone who does
// not. Hands the client's folder to that user and runs it as them; "" when it
// can, otherwise why not.
std::string run_unprivileged(CliClient &client);

class FaultyUpdate : public testing::Test {
protected:
    void SetUp() override;
    // Before SetUp: the tree is published with `options`, and the big file begins
    // with `random_size` bytes that do not compress (the rest does).
    void publish_with(std::vector<std::string> options, std::size_t random_size) {
        publish_options_ = std::move(options);
        random_bytes_ = random_size;
    }

    // A launcher run that must end by itself. The slowest failure, a server gone
    // silent, takes about 67 seconds; a run still going after 150 is killed and fails the test.
    ProcessResult run() const;
    // data.dat as an earlier update left it: every published entry is newer.
    void install_earlier_update() const;
    std::string data_dat() const;
    // The published files exactly (the launcher and data.dat aside), and data.dat at the time of publishing.
    void expect_published_state() const;
    // Heals the proxy, runs again, and expects the published state.
    void expect_next_run_mends_the_folder();

    TempDir source, tree;
    std::unique_ptr<FaultProxy> proxy;
    std::unique_ptr<CliClient> client;

private:
    std::vector<std::string> publish_options_;
    std::size_t random_bytes_ = 2 << 20;
};
