#pragma once
// What of a client folder never reaches an update tree. A secret signing key
// would let anyone who updates sign lists that every stamped launcher trusts;
// the launcher's own state (from a folder where a launcher once ran) would
// overwrite every player's.
#include "ClientFolder.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace packsmith {

struct FolderScreen {
    // The key given to --sign: refused wherever it lies in the folder.
    std::optional<std::filesystem::path> signing_key;
    // Files ('/'-separated, relative) that look like a minisign secret key but
    // are the game's own data (--game-data).
    std::vector<std::string> game_data;
    // The launchers' own files (--self, --self-cli; '/'-separated, relative):
    // "<name>.new" is a replacement a launcher downloaded and has not put in
    // place yet; any other launcher in the folder is refused.
    std::vector<std::string> launchers;
};

// `files` without the launcher's state files (protocol::launcher_state, and
// "<launcher>.new"), whose relative paths go to `left_out`. Throws
// std::runtime_error naming the first file that is the signing key or another
// minisign secret key not declared game data: nothing is written then.
std::vector<SourceFile> screen_client_folder(std::vector<SourceFile> files, const FolderScreen &screen,
                                             std::vector<std::string> &left_out);
// Throws std::runtime_error naming the first file of the screened `files` that
// is a launcher but neither a given one nor declared game data. Run once the
// given launchers are known to be launchers of their kinds.
void refuse_other_launchers(const std::vector<SourceFile> &files, const FolderScreen &screen);

}  // namespace packsmith
