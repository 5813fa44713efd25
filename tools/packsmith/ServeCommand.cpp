// `serve` serves an update tree over HTTP for development, demos and tests.
#include "Commands.h"
#include "TreeServer.h"

#include <memory>

namespace packsmith {

// Registers `serve`. The options sit in a shared_ptr because CLI11 writes parsed values into them
// during parsing, and the returned callback reads them only later, after this function has
// returned.
Command add_serve_command(CLI::App &packsmith) {
    auto options = std::make_shared<ServeOptions>();
    CLI::App *serve = packsmith.add_subcommand("serve", "Serve an update tree over HTTP (files.xml, objects, download.php)");
    serve->add_option("TREE", options->tree, "The update tree that publish wrote")->required()->type_name("DIR");
    // Port 0 is accepted by the range check; per the help text it leaves the choice of a free port
    // to start-up.
    serve->add_option("--port", options->port, "The port to listen on; 0: any free port (printed on start)")
        ->required()
        ->check(CLI::Range(0, 65535))
        ->type_name("N");
    // capture_default_str makes the help show whatever host ServeOptions starts with.
    serve->add_option("--host", options->host, "The address to listen on")->capture_default_str();
    return {serve, [options] { return serve_tree(*options); }};
}

}  // namespace packsmith
