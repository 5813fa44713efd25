// packsmith serve TREE --port N [--host ADDR]
#include "Commands.h"
#include "TreeServer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

const char usage[] = "usage: packsmith serve TREE --port N [--host ADDR]   (--port 0: any free port)\n";

std::optional<int> parse_port(const char *text) {
    char *end = nullptr;
    long port = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || port < 0 || port > 65535) return std::nullopt;
    return static_cast<int>(port);
}

std::optional<ServeOptions> parse_arguments(int argc, char **argv) {
    ServeOptions options;
    bool have_tree = false, have_port = false;
    for (int i = 0; i < argc; ++i) {
        const char *arg = argv[i];
        bool has_value = i + 1 < argc;
        if (std::strcmp(arg, "--port") == 0 && has_value) {
            std::optional<int> port = parse_port(argv[++i]);
            if (!port) return std::nullopt;
            options.port = *port;
            have_port = true;
        } else if (std::strcmp(arg, "--host") == 0 && has_value) {
            options.host = argv[++i];
        } else if (std::strncmp(arg, "--", 2) != 0 && !have_tree) {
            options.tree = arg;
            have_tree = true;
        } else {
            return std::nullopt;
        }
    }
    if (!have_tree || !have_port) return std::nullopt;
    return options;
}

}  // namespace

int cmd_serve(int argc, char **argv) {
    std::optional<ServeOptions> options = parse_arguments(argc, argv);
    if (!options) {
        std::fputs(usage, stderr);
        return 2;
    }
    return serve_tree(*options);
}
