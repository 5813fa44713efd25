#pragma once
// Resource bundles written by hand rather than by the bundle writer, for readers
// facing a file that lies about its blocks.
#include <cstdint>
#include <string>
#include <vector>

struct CraftedEntry {
    std::int32_t id;  // an RCDATA number
    std::uint64_t offset;
    std::uint64_t size;
};

// `payload`, then `blocks` as the bundle's data area, then an index of `entries`
// and the footer.
std::string crafted_bundle(const std::string &payload, const std::string &blocks,
                           const std::vector<CraftedEntry> &entries);

// A bundle of `size` bytes of data whose index names that one block `repeats`
// times under different numbers: a reader that copies each entry asks for
// size × repeats bytes.
std::string amplifying_bundle(const std::string &payload, std::size_t size, std::size_t repeats);
