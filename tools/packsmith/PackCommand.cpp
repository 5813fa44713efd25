// `pack` turns a folder of PNG files named by their identifiers into the
// launcher's image pack; the build bundles the result as RCDATA 1.
#include "Commands.h"
#include "PackWriter.h"

#include <cstdio>
#include <string>

int cmd_pack(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: packsmith pack DIR OUT\n");
        return 2;
    }
    std::string error = write_image_pack(argv[0], argv[1]);
    if (!error.empty()) {
        std::fprintf(stderr, "packsmith pack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
