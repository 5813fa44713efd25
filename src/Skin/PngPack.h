#pragma once
// The skin images of the window travel inside the executable as one scrambled
// resource; a pack reads it once, proves it intact and hands out PNG images by
// identifier.
#include "SkinPack/PackReader.h"

#include <QImage>

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

using TEntry = pack_format::TEntry;

// A resource is named by an integer or a text; monostate (or an empty text)
// names nothing.
using TResourceId = std::variant<std::monostate, std::int32_t, std::string>;

class TPngPack {
public:
    explicit TPngPack(const TResourceId &resource = {});

    // Replaces the content with that of the RCDATA resource; an empty identifier
    // changes nothing. A missing, damaged or malformed pack ends the process
    // with status 1 before anything is shown.
    void Load(const TResourceId &resource);

    // Replaces the content with the pack in `resource` as it is stored
    // (scrambled data, then the digest). Returns false and leaves the pack empty
    // when the bytes are damaged or malformed, for callers that must go on.
    bool LoadFromBytes(std::span<const std::uint8_t> resource);

    // Decodes the image recorded under `id` into `image`. Throws
    // std::runtime_error("No such image!") when no record has that identifier;
    // when the bytes there are no PNG, the image is left alone and the error
    // says so. The pack stays usable either way.
    void GetImage(std::int32_t id, QImage &image) const;
    bool HasImage(std::int32_t id) const;

    // Records in reading order: the one nearest the end of the data first.
    const std::vector<TEntry> &Entries() const { return FReader.entries(); }
    std::span<const std::uint8_t> Data() const { return FReader.data(); }

private:
    pack_format::PackReader FReader;
};
