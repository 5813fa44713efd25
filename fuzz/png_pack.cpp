// The image pack travels inside the launcher's file. A damaged pack must be
// refused, never read outside its data, and every record of an accepted pack
// must be safe to ask for. The first byte picks how the rest is used: even, as
// the stored resource (digest and all); odd, as the plain pack, sealed here
// with its digest so that mutations reach the index walk behind the check.
#include "Skin/PngPack.h"
#include "Finding.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 1) return 0;
    const bool sealed_here = data[0] & 1;
    const std::vector<std::uint8_t> rest(data + 1, data + size);
    const std::vector<std::uint8_t> resource = sealed_here ? pack_format::seal(rest) : rest;

    TPngPack pack;
    if (!pack.LoadFromBytes(resource)) {
        if (!pack.Entries().empty() || !pack.Data().empty()) finding("a refused pack kept content");
        return 0;
    }
    if (sealed_here && !std::equal(rest.begin(), rest.end(), pack.Data().begin(), pack.Data().end()))
        finding("the pack's data is not what was sealed");
    if (pack.Entries().empty() || pack.Entries().back().Offset != 0) finding("the index walk ended elsewhere");

    const std::size_t images_end = pack.Data().size() - pack.Entries().size() * pack_format::entry_size;
    for (const TEntry &entry : pack.Entries()) {
        if (entry.Offset >= images_end) finding("a record points outside the images");
        QImage image;
        try {
            pack.GetImage(entry.Id, image);
        } catch (const std::runtime_error &) {
            // No PNG there: the pack stays usable, which the next record tries.
        }
    }
    return 0;
}
