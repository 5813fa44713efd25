#include "PngPack.h"

#include "Platform/Process.h"
#include "Platform/ResourceBundle.h"

#include <algorithm>
#include <stdexcept>

namespace {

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

bool TPngPack::LoadFromBytes(std::span<const std::uint8_t> resource) { return FReader.load(resource); }

void TPngPack::GetImage(std::int32_t id, QImage &image) const {
    const std::span<const std::uint8_t> bytes = FReader.bytes_of(id);
    if (bytes.empty()) throw std::runtime_error("No such image!");

    // The decoder stops at the image's IEND chunk, so the image's length is not needed.
    QImage decoded;
    if (!decoded.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "PNG"))
        throw std::runtime_error("Image " + std::to_string(id) + " is not a valid PNG image!");
    image = std::move(decoded);
}

bool TPngPack::HasImage(std::int32_t id) const { return FReader.has(id); }
