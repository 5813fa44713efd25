/*
 * Checks the scanned client folder before it is published. screen_client_folder throws if a file
 * is the key given to --sign, or a secret key that is not declared as game data. It then drops
 * launcher state files and "<launcher>.new" files, naming them in left_out. refuse_other_launchers
 * throws for any file whose resources mark it as a launcher, unless it was given as a launcher or
 * as game data.
 */
#include "FolderScreen.h"

#include "SecretKey.h"

#include "Platform/ResourceBundle.h"
#include "Protocol/LauncherState.h"
#include "Stamped/LauncherKind.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace packsmith {

namespace {

namespace fs = std::filesystem;

// A secret key file is a comment line and one base64 line: a few hundred bytes.
constexpr std::uint64_t longest_key_file = 4096;

bool is_secret_key_file(const SourceFile &file) {
    // The size cap keeps a large file from being read whole just to be tested. A file shorter than
    // its scanned size fails the read and counts as not a key.
    if (file.size > longest_key_file) return false;
    std::ifstream in(file.disk_path, std::ios::binary);
    std::string text(static_cast<std::size_t>(file.size), '\0');
    if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) return false;
    return signing::looks_like_secret_key(text);
}

bool is_signing_key(const SourceFile &file, const std::optional<fs::path> &signing_key) {
    std::error_code error;
    // Comparing with equivalent finds the key however --sign spelled its path. With no key, or on
    // an error, the answer is false.
    return signing_key && fs::equivalent(file.disk_path, *signing_key, error);
}

// A launcher of either kind, which the build marks as such in its resources.
stamped::LauncherKind launcher_kind_of(const SourceFile &file) {
    return stamped::launcher_kind(platform::read_bundle(file.disk_path.string()));
}

bool is_game_data(const SourceFile &file, const FolderScreen &screen) {
    return std::find(screen.game_data.begin(), screen.game_data.end(), file.relative) != screen.game_data.end();
}

bool is_given_launcher(const SourceFile &file, const FolderScreen &screen) {
    return std::find(screen.launchers.begin(), screen.launchers.end(), file.relative) != screen.launchers.end();
}

bool is_launcher_state(const SourceFile &file, const FolderScreen &screen) {
    if (protocol::launcher_state::is_state_file(file.relative)) return true;
    return std::any_of(screen.launchers.begin(), screen.launchers.end(),
                       [&](const std::string &launcher) { return file.relative == launcher + ".new"; });
}

}  // namespace

std::vector<SourceFile> screen_client_folder(std::vector<SourceFile> files, const FolderScreen &screen,
                                             std::vector<std::string> &left_out) {
    // The key checks run over every file before anything is dropped, so a key is refused even when
    // its name is one of the state files.
    for (const SourceFile &file : files) {
        if (is_signing_key(file, screen.signing_key))
            throw std::runtime_error(file.relative +
                                     " is the key given to --sign: published, it would let anyone sign lists that "
                                     "your launchers trust. Keep it outside the client folder");
        // --game-data exempts a file only from this secret-key test, not from the --sign test
        // above.
        if (!is_game_data(file, screen) && is_secret_key_file(file))
            throw std::runtime_error(file.relative +
                                     " is a minisign secret key: published, it would let anyone sign lists. Keep it "
                                     "outside the client folder, or give --game-data " +
                                     file.relative + " if it is the game's own file");
    }
    std::vector<SourceFile> kept;
    kept.reserve(files.size());
    // `files` was taken by value, so its entries can be moved into `kept`.
    for (SourceFile &file : files) {
        if (is_launcher_state(file, screen))
            left_out.push_back(file.relative);
        else
            kept.push_back(std::move(file));
    }
    return kept;
}

void refuse_other_launchers(const std::vector<SourceFile> &files, const FolderScreen &screen) {
    for (const SourceFile &file : files) {
        // Given launchers and declared game data are skipped before their resources are read.
        if (is_given_launcher(file, screen) || is_game_data(file, screen)) continue;
        // As a game file a launcher would never replace a running one: a
        // launcher writes an entry of its own name beside itself.
        if (const stamped::LauncherKind kind = launcher_kind_of(file); kind != stamped::LauncherKind::None)
            throw std::runtime_error(file.relative + " is " + stamped::kind_description(kind) + ": give it with " +
                                     (kind == stamped::LauncherKind::Cli ? "--self-cli" : "--self") +
                                     ", from which players' launchers replace themselves, not as a game file");
    }
}

}  // namespace packsmith
