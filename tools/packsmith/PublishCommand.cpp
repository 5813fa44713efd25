// packsmith publish SRC OUT [--critical GLOB]... [--once GLOB]... [--self FILE]
#include "Commands.h"
#include "ListTime.h"
#include "Publisher.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <vector>

namespace {

const char usage[] = "usage: packsmith publish SRC OUT [--critical GLOB]... [--once GLOB]... [--self FILE]\n";

std::optional<PublishOptions> parse_arguments(int argc, char **argv) {
    PublishOptions options;
    std::vector<const char *> folders;
    for (int i = 0; i < argc; ++i) {
        const char *arg = argv[i];
        bool has_value = i + 1 < argc;
        if (std::strcmp(arg, "--critical") == 0 && has_value) options.critical_globs.push_back(argv[++i]);
        else if (std::strcmp(arg, "--once") == 0 && has_value) options.once_globs.push_back(argv[++i]);
        else if (std::strcmp(arg, "--self") == 0 && has_value) options.self = argv[++i];
        else if (std::strncmp(arg, "--", 2) == 0) return std::nullopt;
        else folders.push_back(arg);
    }
    if (folders.size() != 2) return std::nullopt;
    options.source = folders[0];
    options.output = folders[1];
    return options;
}

}  // namespace

int cmd_publish(int argc, char **argv) {
    std::optional<PublishOptions> options = parse_arguments(argc, argv);
    if (!options) {
        std::fputs(usage, stderr);
        return 2;
    }
    try {
        PublishSummary summary = publish(*options, list_time::days_now());
        std::printf("published %zu files to %s: %zu compressed, %zu unchanged, %zu removed\n", summary.listed,
                    options->output.c_str(), summary.compressed, summary.kept, summary.removed);
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "packsmith publish: %s\n", error.what());
        return 1;
    }
}
