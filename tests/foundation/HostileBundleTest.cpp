// Bundles whose index claims more than the file holds: every reader refuses
// them as damaged instead of copying one block over and over.
#include "Platform/ResourceBundle.h"

#include "CraftedBundle.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(HostileBundle, AnIndexClaimingMoreThanTheDataAreaIsDamaged) {
    TempDir dir;
    const std::string payload = "program bytes";
    const std::string blocks = random_bytes(4000, 5);
    const struct {
        const char *name;
        std::string file;
        bool intact;
    } cases[] = {
        // 24 MB named 1,000 times: 24 GB for a reader that copies each entry.
        {"one 24 MB block named 1,000 times", amplifying_bundle(payload, 24'000'000, 1000), false},
        {"one block named twice", crafted_bundle(payload, blocks, {{1, 0, 4000}, {2, 0, 4000}}), false},
        {"overlapping blocks", crafted_bundle(payload, blocks, {{1, 0, 3000}, {2, 1000, 3000}}), false},
        {"one number twice", crafted_bundle(payload, blocks, {{1, 0, 2000}, {1, 2000, 2000}}), false},
        {"blocks side by side", crafted_bundle(payload, blocks, {{1, 0, 2000}, {2, 2000, 2000}}), true},
        {"empty blocks at one place", crafted_bundle(payload, blocks, {{1, 0, 0}, {2, 0, 0}, {3, 0, 4000}}), true},
    };
    for (const auto &c : cases) {
        const auto path = dir / "program";
        write_file(path, c.file);
        const platform::ResourceMap read = platform::read_bundle(path.string());
        EXPECT_EQ(platform::has_bundle(path.string()), c.intact) << c.name;
        EXPECT_EQ(read.empty(), !c.intact) << c.name;
        std::size_t total = 0;
        for (const auto &[key, data] : read) total += data.size();
        EXPECT_LE(total, c.file.size()) << c.name;
        // A damaged bundle is part of the payload: stamping keeps it and appends a new one.
        EXPECT_EQ(platform::payload_size(path.string()), c.intact ? payload.size() : c.file.size()) << c.name;
        platform::set_resource_source(path.string());
        EXPECT_EQ(platform::find_resource(platform::rcdata_resource, 1) != nullptr, c.intact) << c.name;
    }
    platform::set_resource_source("");
}
