// The update list as packsmith writes it and every side reads it back.
#include "Protocol/UpdateList.h"

#include <gtest/gtest.h>

namespace {

TEST(UpdateList, WhatIsWrittenReadsBackTheSame) {
    protocol::UpdateList list;
    list.self = protocol::ListEntry{"Launcher", "00112233445566778899aabbccddeeff", 5000, 0, false, false, {}};
    list.cli_self = protocol::ListEntry{"bin\\launcher-cli", "0123456789abcdef0123456789abcdef", 300, 0, false, false, {}};
    list.cli_self->sha256 = std::string(64, 'c');
    list.entries.push_back({"signed.pak", "00112233445566778899aabbccddeeff", 7, 1, false, false, {}, std::string(64, 'a')});
    list.entries.push_back({"Data\\a.pak", "ffeeddccbbaa99887766554433221100", 10, 0x40E5C25000000000, true, false, {}});
    list.entries.push_back({"game", "0123456789abcdef0123456789abcdef", 20, 0x40E5EFF800000000, false, false, 0755});
    list.entries.push_back({"options.ini", "fedcba9876543210fedcba9876543210", 1, 1, false, true, {}});

    list.batches = false;
    const protocol::ListDocument document(protocol::list_text(list));
    ASSERT_EQ(document.error(), "");
    EXPECT_FALSE(document.offers_batches());
    const protocol::UpdateList back = protocol::read_entries(document);
    ASSERT_TRUE(back.self);
    EXPECT_EQ(back.self->path, "Launcher");
    EXPECT_EQ(back.self->size, 5000u);
    ASSERT_TRUE(back.cli_self);
    EXPECT_EQ(back.cli_self->path, list.cli_self->path);
    EXPECT_EQ(back.cli_self->hash, list.cli_self->hash);
    EXPECT_EQ(back.cli_self->size, 300u);
    EXPECT_EQ(back.cli_self->sha256, list.cli_self->sha256);
    ASSERT_EQ(back.entries.size(), list.entries.size());
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
        EXPECT_EQ(back.entries[i].path, list.entries[i].path);
        EXPECT_EQ(back.entries[i].hash, list.entries[i].hash);
        EXPECT_EQ(back.entries[i].size, list.entries[i].size);
        EXPECT_EQ(back.entries[i].timestamp, list.entries[i].timestamp);
        EXPECT_EQ(back.entries[i].critical, list.entries[i].critical);
        EXPECT_EQ(back.entries[i].once, list.entries[i].once);
        EXPECT_EQ(back.entries[i].mode, list.entries[i].mode);
        EXPECT_EQ(back.entries[i].sha256, list.entries[i].sha256);
    }
    // A data file's entry stays as lists always were: no mode attribute at all.
    const std::string text = protocol::list_text(list);
    EXPECT_NE(text.find(" mode=\"755\""), std::string::npos);
    EXPECT_EQ(text.find(" mode="), text.rfind(" mode="));
}

TEST(UpdateList, TimestampsAndModesReadAsNumbersOrNotAtAll) {
    struct {
        const char *text;
        std::optional<std::uint64_t> bits;
    } timestamps[] = {{"40E5C25000000000", 0x40E5C25000000000}, {"0040e5c25000000000", 0x40E5C25000000000},
                      {"1", 1}, {"", std::nullopt}, {"x1", std::nullopt}, {"10000000000000000", std::nullopt}};
    for (const auto &t : timestamps) EXPECT_EQ(protocol::parse_timestamp(t.text), t.bits) << t.text;
    struct {
        const char *text;
        std::optional<unsigned> mode;
    } modes[] = {{"755", 0755}, {"644", 0644}, {"0755", 0755}, {"", std::nullopt}, {"8", std::nullopt},
                 {"rwx", std::nullopt}, {"777777", std::nullopt}};
    for (const auto &m : modes) EXPECT_EQ(protocol::parse_mode(m.text), m.mode) << m.text;
}

}  // namespace
