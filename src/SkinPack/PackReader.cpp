#include "SkinPack/PackReader.h"

#include <algorithm>

namespace pack_format {

bool PackReader::load(std::span<const std::uint8_t> resource) {
    data_.clear();
    entries_.clear();
    if (resource.size() < digest_size + entry_size) return false;

    const auto trailer_at = resource.end() - static_cast<std::ptrdiff_t>(digest_size);
    Digest trailer;
    std::copy(trailer_at, resource.end(), trailer.begin());
    data_.assign(resource.begin(), trailer_at);
    apply_key(data_, trailer);
    if (sha1(data_) == trailer && read_index()) return true;

    data_.clear();
    entries_.clear();
    return false;
}

bool PackReader::read_index() {
    // The walk goes backwards from the end and stops after the record of the
    // image at byte 0. A pack whose walk would leave the data, or whose offsets
    // point into the index or beyond it, did not come from a correct writer.
    std::size_t at = data_.size();
    do {
        if (at < entry_size) return false;
        at -= entry_size;
        entries_.push_back(read_entry(data_.data() + at));
    } while (entries_.back().Offset != 0);

    const std::size_t images_end = at;
    return std::none_of(entries_.begin(), entries_.end(),
                        [images_end](const TEntry &entry) { return entry.Offset >= images_end; });
}

const TEntry *PackReader::find(std::int32_t id) const {
    auto entry = std::find_if(entries_.begin(), entries_.end(), [id](const TEntry &e) { return e.Id == id; });
    return entry == entries_.end() ? nullptr : &*entry;
}

std::span<const std::uint8_t> PackReader::bytes_of(std::int32_t id) const {
    const TEntry *entry = find(id);
    if (!entry) return {};
    return std::span<const std::uint8_t>(data_).subspan(entry->Offset);
}

}  // namespace pack_format
