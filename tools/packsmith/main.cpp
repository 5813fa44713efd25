#include "Commands.h"

#include <cstdio>
#include <cstring>

namespace {

struct Command {
    const char *name;
    int (*run)(int, char **);
    const char *usage;
};

const Command commands[] = {
    {"stamp", cmd_stamp,
     "stamp EXE [--base-address T] [--shortcut-name T] [--skip-shortcut T] [--auto-run T] [--run-custom T] [--spare T] [-o OUT]"},
    {"show", cmd_show, "show EXE"},
    {"bundle", cmd_bundle, "bundle EXE [-o OUT] [--strings TABLE] TYPE:ID=FILE ...   (ID: a number or a name)"},
    {"publish", cmd_publish,
     "publish SRC OUT [--critical GLOB]... [--once GLOB]... [--self FILE]"},
    {"serve", cmd_serve, "serve TREE --port N [--host ADDR]"},
    {"pack", cmd_pack, "pack DIR OUT"},
};

int usage() {
    std::fprintf(stderr, "usage: packsmith COMMAND ...\n");
    for (const Command &c : commands) std::fprintf(stderr, "  packsmith %s\n", c.usage);
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return usage();
    for (const Command &c : commands)
        if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
    return usage();
}
