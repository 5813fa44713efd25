/*
 * Decides whether a requested path is one the tree serves. A component starting with a dot rejects
 * it; otherwise only list, patch or codec object names pass.
 */
#include "Protocol/TreeFiles.h"

#include "Protocol/Batch.h"
#include "Protocol/Codec.h"

#include <algorithm>

namespace protocol {

bool is_tree_file(std::string_view path) {
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find_first_of("/\\", start), path.size());
        if (end > start && path[start] == '.') return false;
        start = end + 1;
    }
    if (path == list_name || path == compressed_list_name || path == list_signature_name) return true;
    return parse_patch_name(path) || codec_of_name(path);
}

}  // namespace protocol
