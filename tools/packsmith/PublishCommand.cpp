// `publish` turns a client folder into an update tree, and signs its list when given a key.
#include "Commands.h"
#include "ListSigning.h"
#include "ListTime.h"
#include "Publisher.h"
#include "TreeRecord.h"

#include "Protocol/ListComment.h"
#include "Protocol/Minisign.h"

#include <array>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace packsmith {

namespace {

// The --sign, --unsigned, --new-key, --expires and --channel values, turned into a signing
// callback by run_publish.
struct SigningArguments {
    std::string secret_key;                    // empty: the list goes out unsigned
    std::optional<std::int64_t> expires_after;  // seconds after the publish
    std::optional<std::string> channel;         // the tree's channel, in the trusted comment
    bool unsigned_list = false;                 // --unsigned: drop the tree's signature
    bool new_key = false;                       // --new-key: sign with another key than the tree's
};

// " above 9 MiB" for a codec that only big files have objects in.
std::string of_files(const protocol::CodecRow &row) {
    // only_above is in bytes and shifted down to whole MiB, truncating: 9.5 MiB reads " above 9
    // MiB".
    if (row.only_above == 0) return {};
    return " above " + std::to_string(row.only_above >> 20) + " MiB";
}

// What the command line turns off of the tree's last publish.
struct TurnedOff {
    // Codecs named by a --no-CODEC flag.
    protocol::CodecSet codecs;  // --no-zstd ...
    bool deltas = false, static_host = false;
};

// The tree's last publish carried on where the command line says nothing of
// it: its extra codecs, patches and static host. Says what was carried on.
void carry_on(PublishOptions &options, const TurnedOff &off, const TreeRecord &before) {
    std::string kept;
    for (const protocol::CodecRow &row : protocol::codec_table) {
        // A codec is carried on only when the tree had it, it was not asked for now and it was not
        // turned off.
        if (!before.extra_codecs.has(row.codec) || options.extra_codecs.has(row.codec) || off.codecs.has(row.codec))
            continue;
        options.extra_codecs.add(row.codec);
        kept += " --" + std::string(row.name);
    }
    // Same rule for patches: on before, and neither --deltas nor --no-deltas given.
    if (before.deltas && !options.deltas && !off.deltas) {
        options.deltas = true;
        kept += " --deltas";
    }
    if (before.static_host && !options.static_host && !off.static_host) {
        options.static_host = true;
        // Cleared here as well because the callback derived server_scripts before this static host
        // was carried on.
        options.server_scripts = false;
        kept += " --static-host";
    }
    // The message lists the flags as they would be typed, such as " --zstd --deltas".
    if (!kept.empty() && !options.quiet)
        std::printf("as the tree was published before:%s (each has a --no- flag that turns it off)\n", kept.c_str());
}

// A tree whose list is signed stays signed by the same key unless the command
// line says otherwise: every launcher stamped with that key refuses anything else.
void check_signing(const TreeRecord &before, const SigningArguments &signing_arguments, const std::string &key_id) {
    // Nothing to check when the tree's list was unsigned or --unsigned was given; --unsigned and
    // --sign exclude each other.
    if (!before.signed_by || signing_arguments.unsigned_list) return;
    // Reached when a signed tree is published without --sign and without --unsigned.
    if (key_id.empty())
        throw std::runtime_error("the tree's list is signed with key " + *before.signed_by +
                                 ", and launchers stamped with its public key take no list without that signature: "
                                 "give --sign with that key, or --unsigned to publish the list unsigned (those "
                                 "launchers then refuse every update); nothing was published");
    // A different key is allowed only with --new-key.
    if (key_id != *before.signed_by && !signing_arguments.new_key)
        throw std::runtime_error("the tree's list is signed with key " + *before.signed_by + " and " +
                                 signing_arguments.secret_key + " is key " + key_id +
                                 ": launchers stamped with the first take no list signed with the second. Publish "
                                 "launchers stamped with both public keys first, then give --new-key; nothing was "
                                 "published");
}

// One line per path that changes, then the counts: the same lines whether the
// run is real or dry, so a dry run tells exactly what the real one will do.
void print_summary(const PublishOptions &options, const PublishSummary &summary) {
    // Quiet hides the summary entirely, while warnings elsewhere still go to stderr.
    if (options.quiet) return;
    for (const std::string &state : summary.left_out)
        std::printf("left out %s: a launcher's own state, never published\n", state.c_str());
    // Paths are printed by kind, added first, then changed, then removed.
    const std::pair<const char *, const std::vector<std::string> *> kinds[] = {
        {"added", &summary.added}, {"changed", &summary.changed}, {"removed", &summary.removed}};
    for (const auto &[kind, paths] : kinds)
        for (const std::string &path : *paths) std::printf("%-8s %s\n", kind, path.c_str());
    std::printf("%s %zu files to %s: %zu added, %zu changed, %zu removed, %zu unchanged\n",
                options.dry_run ? "dry run, nothing written: would publish" : "published", summary.listed,
                options.output.c_str(), summary.added.size(), summary.changed.size(), summary.removed.size(),
                summary.unchanged);
}

// Patches are often a few kilobytes, which a figure in MB would show as
// nothing. Units of 1000, as the launchers count what they fetch.
std::string size_text(std::uint64_t bytes) {
    // Units of 1000: 2,500 bytes read "2.5 KB", 3,400,000 bytes read "3.4 MB", and anything past
    // GB stays in GB, so 5e12 bytes read "5000.0 GB".
    double size = static_cast<double>(bytes) / 1000;
    const char *unit = "KB";
    for (const char *larger : {"MB", "GB"}) {
        if (size < 1000) break;
        size /= 1000;
        unit = larger;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", size, unit);
    return text;
}

// One line for the objects of each extra codec and one for the patches, when the
// publish has or had any.
void print_extra_objects(const PublishOptions &options, const PublishSummary &summary) {
    // Each entry holds a label, whether the run asked for that kind, and its counts from the
    // summary.
    std::vector<std::tuple<std::string, bool, const PublishSummary::ExtraObjects *>> kinds;
    for (const protocol::CodecRow &row : protocol::codec_table)
        if (protocol::is_extra(row.codec))
            kinds.emplace_back(std::string(row.name) + " objects", options.extra_codecs.has(row.codec),
                               &summary.extra_objects(row.codec));
    // Patches come last, after one entry per extra codec.
    kinds.emplace_back("patches", options.deltas, &summary.patches);
    for (const auto &[kind, asked, extra] : kinds) {
        // A kind not asked for is still reported when objects of it were removed, as after
        // --no-zstd.
        if (options.quiet || (!asked && extra->removed == 0)) continue;
        // A dry run has no file count or size to give, only what would be written, kept and
        // removed.
        if (options.dry_run)
            std::printf("%s: would write %zu, keep %zu, remove %zu\n", kind.c_str(), extra->written, extra->kept, extra->removed);
        else
            std::printf("%s: %zu files, %s: %zu written, %zu kept, %zu removed\n", kind.c_str(), extra->files,
                        size_text(extra->bytes).c_str(), extra->written, extra->kept, extra->removed);
    }
    // Warnings go to stderr even with --quiet.
    for (const std::string &skipped : summary.patches_skipped)
        std::fprintf(stderr, "packsmith publish: warning: no patch for %s\n", skipped.c_str());
}

// What became of the list's signature, after the summary.
void print_signing(const PublishOptions &options, const PublishSummary &summary, const std::string &key_id) {
    const char *name = signing::list_signature_name;
    // key_id is empty when the list is not signed, so the line appears only with --sign.
    if (!key_id.empty() && !options.quiet)
        std::printf("%s files.xml with key %s in %s\n", options.dry_run ? "would sign" : "signed", key_id.c_str(), name);
    // The warning is printed even when quiet.
    if (summary.signature_removed)
        std::fprintf(stderr,
                     "packsmith publish: warning: %s %s: the new list is unsigned (--unsigned), and launchers "
                     "stamped with a public key will refuse it\n",
                     options.dry_run ? "would remove" : "removed", name);
}

// The time the new list is signed for: now, unless the tree's list was signed
// for later (a clock set wrong here or where it was signed). Launchers that took
// that list refuse any older one, so the new one is signed a second after it,
// and the operator is told.
std::int64_t signing_time(const std::filesystem::path &tree, std::int64_t now) {
    std::ifstream file(tree / signing::list_signature_name, std::ios::binary);
    // A missing or unreadable signature leaves nothing to stay ahead of, so the list is signed for
    // now.
    if (!file) return now;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string why;
    const std::optional<protocol::minisign::Signature> signature = protocol::minisign::parse_signature(text, why);
    // The same holds for a signature that does not parse.
    if (!signature) return now;
    // The trusted comment may carry no timestamp, and then now is used too.
    const std::optional<std::int64_t> before = protocol::read_list_comment(signature->trusted_comment).timestamp;
    // Launchers take a list of the same second as the last one.
    if (!before || *before <= now) return now;
    std::fprintf(stderr,
                 "packsmith publish: warning: the list in the tree was signed for %s, later than this computer's "
                 "clock says now (%s): the new list is signed for a second after it, so that launchers which took that list "
                 "take this one. Check the clock of this computer and of the one that signed before.\n",
                 signing::utc_text(*before).c_str(), signing::utc_text(now).c_str());
    // A tree signed for 1000 with this clock at 990 gets a list signed for 1001.
    return *before + 1;
}

int run_publish(PublishOptions &options, const SigningArguments &signing_arguments, const TurnedOff &off) {
    // Globs that match no file only warn; the publish goes on.
    options.unmatched_pattern = [](const std::string &pattern) {
        std::fprintf(stderr, "packsmith publish: warning: %s matches no file\n", pattern.c_str());
    };
    try {
        // A tree with no record yet is treated as a default-constructed TreeRecord.
        const TreeRecord before = read_tree_record(options.output).value_or(TreeRecord{});
        // Without --sign, a signed tree is refused here, before anything is read or written.
        if (signing_arguments.secret_key.empty()) check_signing(before, signing_arguments, "");
        // Carried on before publish, so the run and the record written after it include what the
        // last publish had.
        carry_on(options, off, before);
        // One time for the list's timestamps and the signature's.
        const double now_days = list_time::days_now();
        std::string key_id;
        // The key path is recorded in the options unless it is "-".
        if (!signing_arguments.secret_key.empty() && signing_arguments.secret_key != "-")
            options.signing_key = signing_arguments.secret_key;
        if (!signing_arguments.secret_key.empty()) {
            // Read, and unlocked, before anything is written: a key that will
            // not sign must leave the tree as it was.
            std::shared_ptr<const signing::SecretKey> key;
            // The passphrase prompt happens inside this read.
            try {
                key = std::make_shared<const signing::SecretKey>(
                    signing::read_secret_key_file(signing_arguments.secret_key));
            } catch (const std::runtime_error &error) {
                // Only runtime_error is rewrapped so the operator knows the tree is untouched.
                throw std::runtime_error(std::string(error.what()) + "; nothing was published");
            }
            key_id = protocol::minisign::key_id_text(key->public_key().id);
            // Checked again now that the key's id is known.
            check_signing(before, signing_arguments, key_id);
            const std::int64_t timestamp = signing_time(options.output, signing::unix_seconds(now_days));
            std::optional<std::int64_t> expires;
            // expires_after is in seconds: a timestamp of 1000 with 3600 gives 4600.
            if (signing_arguments.expires_after) expires = timestamp + *signing_arguments.expires_after;
            const std::optional<std::string> channel = signing_arguments.channel;
            // The shared_ptr lets every copy of the callback sign with the one unlocked key.
            options.sign = [key, timestamp, expires, channel](std::string_view list) {
                return signing::list_signature(*key, list, timestamp, expires, channel);
            };
        }
        const PublishSummary summary = publish(options, now_days);
        // A dry run leaves the record alone, so its carried-on options are not made permanent.
        if (!options.dry_run) {
            // The record holds the options as finally used, carried-on ones included, so the next
            // publish carries them on again.
            TreeRecord now{std::nullopt, options.extra_codecs, options.deltas, options.static_host};
            // An unsigned publish leaves signed_by empty, so after --unsigned the next publish no
            // longer demands a key.
            if (!key_id.empty()) now.signed_by = key_id;
            write_tree_record(options.output, now);
        }
        print_summary(options, summary);
        print_extra_objects(options, summary);
        print_signing(options, summary, key_id);
        return 0;
    } catch (const std::exception &error) {
        return command_failed("publish", error.what());
    }
}

CLI::Validator duration_validator() {
    return CLI::Validator(
        [](std::string &value) {
            std::string why;
            // CLI11 takes an empty string as valid and any other string as the error text; the
            // value itself is left as typed.
            return signing::parse_duration(value, why) ? std::string() : why;
        },
        "");
}

}  // namespace

Command add_publish_command(CLI::App &packsmith) {
    // Shared with the callback, which runs after parsing has filled in the bound fields.
    auto options = std::make_shared<PublishOptions>();
    CLI::App *publish = packsmith.add_subcommand(
        "publish", "Turn a client folder into an update tree: files.xml, one .bz2 object per file, and download.php. "
                   "Safe on a tree being served: objects first, the list last, old objects removed after it");
    publish->add_option("SRC", options->source, "The client folder")->required()->type_name("DIR");
    publish->add_option("OUT", options->output, "The update tree to write or bring up to date")
        ->required()
        ->type_name("DIR");
    publish->add_option("--critical", options->critical_globs,
                        "Files matching this pattern are marked critical (repeatable; * crosses folders)")
        ->allow_extra_args(false)
        ->type_name("GLOB");
    publish->add_option("--once", options->once_globs, "Files matching this pattern are fetched only when missing (repeatable)")
        ->allow_extra_args(false)
        ->type_name("GLOB");
    publish->add_option("--self", options->self,
                        "The launcher window's own file in SRC (stamped), listed as the self entry: players' "
                        "launchers replace themselves with it")
        ->type_name("FILE");
    publish->add_option("--self-cli", options->self_cli,
                        "launcher-cli's own file in SRC (stamped), announced on the self entry beside --self")
        ->type_name("FILE");
    // Two flags per extra codec, named after it ("--zstd", "--no-zstd").
    auto codec_flags = std::make_shared<std::array<bool, protocol::codec_count>>();
    // The --no- flags for codecs, deltas and static host all land in this TurnedOff, which
    // run_publish passes to carry_on.
    auto off = std::make_shared<TurnedOff>();
    auto no_codec_flags = std::make_shared<std::array<bool, protocol::codec_count>>();
    // Only extra codecs get flags; the rest of the table is skipped.
    for (const protocol::CodecRow &row : protocol::codec_table) {
        if (!protocol::is_extra(row.codec)) continue;
        const std::string name(row.name), suffix(row.suffix), attribute(row.list_attribute);
        CLI::Option *on = publish->add_flag(
            "--" + name, (*codec_flags)[protocol::index_of(row.codec)],
            "Also write a " + suffix + " object of every file" + of_files(row) +
                ", which newer launchers fetch instead of the .bz2 one (" + attribute +
                "=\"SIZE\" on its entry); a tree published with it keeps it until --no-" + name);
        publish
            ->add_flag("--no-" + name, (*no_codec_flags)[protocol::index_of(row.codec)],
                       "Remove the tree's " + suffix + " objects and write none")
            ->excludes(on);
    }
    // Kept so --no-deltas can exclude it.
    CLI::Option *deltas = publish->add_flag(
        "--deltas", options->deltas,
        "For every file changed since the tree's list, also write a patch from its previous version "
        "(PATH.MD5.patch, delta=\"MD5:SIZE\" on its entry); unchanged files keep theirs. A tree published with it "
        "keeps it until --no-deltas");
    // Lands in TurnedOff, so it also stops carry_on from turning patches back on.
    publish->add_flag("--no-deltas", off->deltas, "Remove the tree's patches and write none")->excludes(deltas);
    publish->add_option("--game-data", options->game_data,
                        "This file looks like a minisign secret key or is a launcher but is the game's own data: "
                        "publish it (repeatable; without it publish refuses a folder holding a secret key, or a "
                        "launcher not given with --self or --self-cli)")
        ->type_name("PATH");
    publish->add_flag("--dry-run", options->dry_run, "List what would be added, changed and removed; write nothing");
    publish->add_flag("-q,--quiet", options->quiet, "Print only warnings and errors (on stderr), no progress and no summary");
    // Kept apart from options because server_scripts is derived from it and from --static-host in
    // the callback.
    auto no_php = std::make_shared<bool>(false);
    publish->add_flag("--no-php", *no_php,
                      "Leave download.php and casefold.php out of the tree (for a server that answers batches itself)");
    CLI::Option *static_host =
        publish->add_flag("--static-host", options->static_host,
                          "The tree goes to a host without the batch endpoint (an object store, a CDN, a web server "
                          "without PHP): the list tells launchers to fetch every object by GET; implies --no-php. A "
                          "tree published with it keeps it until --no-static-host");
    // Lands in TurnedOff, so it also stops carry_on from turning static host back on.
    publish->add_flag("--no-static-host", off->static_host, "The tree's host answers batches again")->excludes(static_host);
    auto signing_arguments = std::make_shared<SigningArguments>();
    // Kept so --unsigned can exclude it and the other signing options can require it.
    CLI::Option *sign =
        publish
            ->add_option("--sign", signing_arguments->secret_key,
                         "Sign the list with this minisign secret key (from packsmith keygen or minisign -G) into "
                         "files.xml.minisig; its passphrase is asked on the terminal, or read as one line from "
                         "standard input. A tree signed before takes only its own key again (see --unsigned "
                         "and --new-key)")
            ->type_name("SECRET_KEY");
    publish
        ->add_flag("--unsigned", signing_arguments->unsigned_list,
                   "Publish the list unsigned and remove the tree's files.xml.minisig: launchers stamped with a "
                   "public key refuse it")
        ->excludes(sign);
    publish
        ->add_flag("--new-key", signing_arguments->new_key,
                   "Sign with another key than the tree's (after launchers stamped with both public keys are out)")
        ->needs(sign);
    // Kept as text and parsed in the callback; the validator has already refused a bad duration.
    auto expires = std::make_shared<std::string>();
    publish
        ->add_option("--expires", *expires,
                     "Write into the signature when the list stops being trustworthy: this long after the publish "
                     "(2w, 30d, 12h, 90m, 3600s)")
        ->transform(duration_validator())
        ->needs(sign)
        ->type_name("DURATION");
    publish
        ->add_option("--channel", signing_arguments->channel,
                     "Sign the list for this channel (one game's tree: letters, digits, '-', '_', '.'); launchers "
                     "stamped with --extra channel=NAME take only lists signed for theirs")
        ->check(CLI::Validator(
            [](std::string &value) {
                // The validator returns an empty string to accept and the reason to refuse.
                return protocol::is_channel_name(value) ? std::string()
                                                        : "a channel is 1 to 64 letters, digits, '-', '_' or '.'";
            },
            "NAME"))
        ->needs(sign)
        ->type_name("NAME");
    return {publish, [options, no_php, signing_arguments, expires, codec_flags, no_codec_flags, off] {
                // --static-host drops the server scripts even without --no-php.
                options->server_scripts = !*no_php && !options->static_host;
                for (const protocol::CodecRow &row : protocol::codec_table) {
                    // The flag arrays are indexed by index_of, and only entries of extra codecs
                    // can be set.
                    if ((*codec_flags)[protocol::index_of(row.codec)]) options->extra_codecs.add(row.codec);
                    if ((*no_codec_flags)[protocol::index_of(row.codec)]) off->codecs.add(row.codec);
                }
                std::string unused;
                // The reason is not needed: the same text already passed duration_validator.
                if (!expires->empty()) signing_arguments->expires_after = signing::parse_duration(*expires, unused);
                return run_publish(*options, *signing_arguments, *off);
            }};
}

}  // namespace packsmith
