// `publish` turns a client folder into an update tree.
#include "Commands.h"
#include "ListTime.h"
#include "Publisher.h"

#include <cstdio>
#include <exception>
#include <memory>

namespace {

int run_publish(const PublishOptions &options) {
    try {
        PublishSummary summary = publish(options, list_time::days_now());
        std::printf("published %zu files to %s: %zu compressed, %zu unchanged, %zu removed\n", summary.listed,
                    options.output.c_str(), summary.compressed, summary.kept, summary.removed);
        return 0;
    } catch (const std::exception &error) {
        return command_failed("publish", error.what());
    }
}

}  // namespace

Command add_publish_command(CLI::App &packsmith) {
    auto options = std::make_shared<PublishOptions>();
    CLI::App *publish = packsmith.add_subcommand("publish", "Turn a client folder into an update tree: files.xml "
                                                            "and one .bz2 object per file");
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
    publish->add_option("--self", options->self, "The launcher's own file in SRC, listed as the self entry")
        ->type_name("FILE");
    return {publish, [options] { return run_publish(*options); }};
}
