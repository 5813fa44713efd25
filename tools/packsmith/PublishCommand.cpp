// `publish` turns a client folder into an update tree.
#include "Commands.h"
#include "ListTime.h"
#include "Publisher.h"

#include <cstdio>
#include <exception>
#include <memory>

namespace {

// One line per path that changes, then the counts: the same lines whether the
// run is real or dry, so a dry run tells exactly what the real one will do.
void print_summary(const PublishOptions &options, const PublishSummary &summary) {
    const std::pair<const char *, const std::vector<std::string> *> kinds[] = {
        {"added", &summary.added}, {"changed", &summary.changed}, {"removed", &summary.removed}};
    for (const auto &[kind, paths] : kinds)
        for (const std::string &path : *paths) std::printf("%-8s %s\n", kind, path.c_str());
    std::printf("%s %zu files to %s: %zu added, %zu changed, %zu removed, %zu unchanged\n",
                options.dry_run ? "dry run, nothing written: would publish" : "published", summary.listed,
                options.output.c_str(), summary.added.size(), summary.changed.size(), summary.removed.size(),
                summary.unchanged);
}

int run_publish(PublishOptions &options) {
    options.unmatched_pattern = [](const std::string &pattern) {
        std::fprintf(stderr, "packsmith publish: warning: %s matches no file\n", pattern.c_str());
    };
    try {
        print_summary(options, publish(options, list_time::days_now()));
        return 0;
    } catch (const std::exception &error) {
        return command_failed("publish", error.what());
    }
}

}  // namespace

Command add_publish_command(CLI::App &packsmith) {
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
    publish->add_flag("--dry-run", options->dry_run, "List what would be added, changed and removed; write nothing");
    auto no_php = std::make_shared<bool>(false);
    publish->add_flag("--no-php", *no_php,
                      "Leave download.php and casefold.php out of the tree (for a server that answers batches itself)");
    return {publish, [options, no_php] {
                options->server_scripts = !*no_php;
                return run_publish(*options);
            }};
}
