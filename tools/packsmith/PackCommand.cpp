// `pack` turns a folder of PNG files named by their identifiers into the
// launcher's image pack; the build bundles the result as RCDATA 1.
#include "Commands.h"
#include "PackWriter.h"

#include <memory>
#include <string>

namespace packsmith {

Command add_pack_command(CLI::App &packsmith) {
    auto paths = std::make_shared<std::pair<std::string, std::string>>();
    CLI::App *pack = packsmith.add_subcommand("pack", "Make the launcher's image pack from a folder of <id>.png files");
    pack->add_option("DIR", paths->first, "The folder of pictures")->required()->type_name("DIR");
    pack->add_option("OUT", paths->second, "The image pack to write")->required()->type_name("FILE");
    return {pack, [paths] {
                std::string error = write_image_pack(paths->first, paths->second);
                return error.empty() ? 0 : command_failed("pack", error);
            }};
}

}  // namespace packsmith
