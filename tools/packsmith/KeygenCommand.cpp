// `keygen` makes the key pair that signs the update list, in minisign's formats.
#include "Commands.h"
#include "Passphrase.h"
#include "SecretKey.h"
#include "StagedText.h"

#include "Platform/CommandLine.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>

namespace packsmith {

namespace {

namespace fs = std::filesystem;

// The options set up in add_keygen_command write straight into these fields; without them the keys
// go to these names in the working folder.
struct KeygenArguments {
    std::string public_key = "minisign.pub";
    std::string secret_key = "minisign.key";
    bool unencrypted = false;
    bool force = false;
};

// The update tree (a folder with files.xml) that holds `file`'s folder or one above it.
std::optional<fs::path> update_tree_holding(const fs::path &file) {
    std::error_code ec;
    // Made absolute so that a bare name like minisign.key still climbs through every parent
    // folder; if the absolute path cannot be formed, no tree is reported and keygen goes on.
    fs::path folder = fs::absolute(file, ec).parent_path();
    if (ec) return std::nullopt;
    // Looks at the file's own folder first, then each parent: /srv/up/keys/k tries /srv/up/keys,
    // /srv/up, /srv and then /. A folder whose files.xml cannot be checked counts as having none.
    for (; !folder.empty(); folder = folder.parent_path()) {
        std::error_code missing;
        if (fs::is_regular_file(folder / "files.xml", missing)) return folder;
        // The parent of a root is that root again, so without this stop the loop would never end.
        if (folder == folder.root_path()) break;
    }
    return std::nullopt;
}

int run_keygen(const KeygenArguments &arguments) {
    std::error_code ec;
    // fs::equivalent catches two names for one existing file, such as a link or a ./ prefix. It
    // sets ec and answers false when either file is missing, so the string comparison covers equal
    // names for files not yet made.
    if (fs::equivalent(arguments.public_key, arguments.secret_key, ec) || arguments.public_key == arguments.secret_key) {
        std::fprintf(stderr, "packsmith keygen: the public and the secret key cannot share a file\n");
        return platform::exit_usage;
    }
    // An existing secret key may be the only one that launchers in the field trust.
    if (!arguments.force)
        for (const std::string &file : {arguments.secret_key, arguments.public_key})
            if (fs::symlink_status(file, ec).type() != fs::file_type::not_found)
                return command_failed("keygen", file + " exists; give --force to replace it");
    // A tree's every file may be served to anyone: the key must never be among them.
    if (const std::optional<fs::path> tree = update_tree_holding(arguments.secret_key))
        return command_failed("keygen", arguments.secret_key + " would be inside the update tree " + tree->string() +
                                            ", which servers send to anyone; write it elsewhere");
    try {
        std::optional<std::string> passphrase;
        // The passphrase is asked before the key is made or any file is staged.
        if (!arguments.unencrypted) passphrase = ask_new_passphrase();
        const signing::SecretKey key = signing::SecretKey::generate();
        // Both files are staged before either is committed, so a failure while staging the public
        // key happens before the secret key is committed. The mode 0600 lets only its owner read
        // the secret key.
        PendingFile secret = stage_text_file(arguments.secret_key, key.file_text(passphrase), 0600);
        PendingFile public_key =
            stage_text_file(arguments.public_key, protocol::minisign::public_key_file(key.public_key()));
        secret.commit();
        public_key.commit();
        const std::string id = protocol::minisign::key_id_text(key.public_key().id);
        std::printf("secret key: %s (%s; keep it on the machine that publishes, outside every client folder and "
                    "update tree: publish refuses a client folder that holds it)\n",
                    arguments.secret_key.c_str(), passphrase ? "encrypted with the passphrase" : "not encrypted");
        std::printf("public key: %s\n", arguments.public_key.c_str());
        std::printf("public-key: %s (%s)\n", protocol::minisign::public_key_base64(key.public_key()).c_str(), id.c_str());
        return 0;
    } catch (const std::exception &error) {
        return command_failed("keygen", error.what());
    }
}

}  // namespace

Command add_keygen_command(CLI::App &packsmith) {
    // The arguments are shared so that the options, filled while parsing, and the run callback
    // read the same fields after this function has returned.
    auto arguments = std::make_shared<KeygenArguments>();
    CLI::App *keygen = packsmith.add_subcommand(
        "keygen", "Make a key pair for signing the update list, in minisign's formats (minisign -G makes the same). "
                  "The passphrase is asked twice on a terminal, otherwise read as one line from standard input");
    keygen->add_option("-p,--public-key", arguments->public_key, "Write the public key here")
        ->type_name("FILE")
        ->capture_default_str();
    keygen->add_option("-s,--secret-key", arguments->secret_key, "Write the secret key here")
        ->type_name("FILE")
        ->capture_default_str();
    keygen->add_flag("--unencrypted", arguments->unencrypted,
                     "Write the secret key without a passphrase (for a CI secret store)");
    keygen->add_flag("-f,--force", arguments->force, "Replace key files that exist");
    // The lambda holds its own copy of the shared pointer, which keeps the arguments alive for as
    // long as the callback exists.
    return {keygen, [arguments] { return run_keygen(*arguments); }};
}

}  // namespace packsmith
