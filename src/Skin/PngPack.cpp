#include "PngPack.h"

#include "Platform/Process.h"
#include "Platform/ResourceBundle.h"

#include <algorithm>
#include <stdexcept>

namespace {

using pack_format::digest_size;
using pack_format::entry_size;

bool names_nothing(const TResourceId &resource) {
    if (std::holds_alternative<std::monostate>(resource)) return true;
    const auto *name = std::get_if<std::string>(&resource);
    return name && name->empty();
}

std::variant<std::int32_t, std::string> bundle_key(const TResourceId &resource) {
    if (const auto *number = std::get_if<std::int32_t>(&resource)) return *number;
    return std::get<std::string>(resource);
}

// Nothing may be shown before the pack is known good, and nobody could act on
// a message anyway: the launcher simply does not start.
[[noreturn]] void damaged() { platform::exit_now(1); }

}  // namespace

TPngPack::TPngPack(const TResourceId &resource) { Load(resource); }

void TPngPack::Load(const TResourceId &resource) {
    if (names_nothing(resource)) return;
    const std::vector<std::uint8_t> *bytes = platform::find_resource(platform::rcdata_resource, bundle_key(resource));
    if (!bytes || !LoadFromBytes(*bytes)) damaged();
}

bool TPngPack::LoadFromBytes(std::span<const std::uint8_t> resource) {
    FData.clear();
    FEntries.clear();
    if (resource.size() < digest_size + entry_size) return false;

    const auto trailer_at = resource.end() - static_cast<std::ptrdiff_t>(digest_size);
    pack_format::Digest trailer;
    std::copy(trailer_at, resource.end(), trailer.begin());
    FData.assign(resource.begin(), trailer_at);
    pack_format::apply_key(FData, trailer);
    if (pack_format::sha1(FData) == trailer && ReadIndex()) return true;

    FData.clear();
    FEntries.clear();
    return false;
}

bool TPngPack::ReadIndex() {
    // The walk goes backwards from the end and stops after the record of the
    // image at byte 0. A pack whose walk would leave the data, or whose offsets
    // point into the index or beyond it, did not come from a correct writer.
    std::size_t at = FData.size();
    do {
        if (at < entry_size) return false;
        at -= entry_size;
        FEntries.push_back(pack_format::read_entry(FData.data() + at));
    } while (FEntries.back().Offset != 0);

    const std::size_t images_end = at;
    return std::none_of(FEntries.begin(), FEntries.end(),
                        [images_end](const TEntry &entry) { return entry.Offset >= images_end; });
}

void TPngPack::GetImage(std::int32_t id, QImage &image) const {
    auto entry = std::find_if(FEntries.begin(), FEntries.end(), [id](const TEntry &e) { return e.Id == id; });
    if (entry == FEntries.end()) throw std::runtime_error("No such image!");

    // The decoder stops at the image's IEND chunk, so the image's length is not needed.
    QImage decoded;
    if (!decoded.loadFromData(FData.data() + entry->Offset, static_cast<int>(FData.size() - entry->Offset), "PNG"))
        throw std::runtime_error("Image " + std::to_string(id) + " is not a valid PNG image!");
    image = std::move(decoded);
}

bool TPngPack::HasImage(std::int32_t id) const {
    return std::any_of(FEntries.begin(), FEntries.end(), [id](const TEntry &e) { return e.Id == id; });
}
