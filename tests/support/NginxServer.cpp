/*
 * Starts nginx, and for the production kind also php-fpm, as child processes on free loopback
 * ports serving a test's tree, with their configuration, logs and temporary files in a private run
 * folder. The constructor fills the server folder's config templates by replacing marked lines,
 * opens the tree to the worker user, writes the main nginx config, then starts php-fpm before
 * nginx and waits for each to accept connections. The remaining members read the logs the servers
 * leave in the run folder.
 */
#include "NginxServer.h"

#include "Loopback.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

const char nginx_program[] = "/usr/sbin/nginx";
const char fpm_program[] = "/usr/sbin/php-fpm8.2";
// Debian's nginx and php-fpm workers run as this user when started by root.
const char worker_user[] = "www-data";

// SOURCE_DIR must be a string literal macro for this concatenation; the folder holds the config
// templates and PHP scripts.
const fs::path server_folder = SOURCE_DIR "/server";

// `text` with the line that holds `marker` replaced by `line`.
std::string with_line(const std::string &text, const std::string &marker, const std::string &line) {
    // Example: in "a\n# tree x\nb\n" with marker "# tree", at and begin are both 2, and the result
    // is "a\n" + line + "\nb\n", keeping the newline after the marked line.
    const std::size_t at = text.find(marker);
    if (at == std::string::npos) throw std::runtime_error("no line marked \"" + marker + "\"");
    const std::size_t begin = text.rfind('\n', at) + 1;  // npos + 1 == 0 for the first line
    return text.substr(0, begin) + line + text.substr(text.find('\n', at));
}

// Workers run as another user, who must reach the tree through every folder
// above it (a test's temporary folder is private) and read all of it.
void open_to_workers(const fs::path &tree) {
    // Stops before the filesystem root, so every folder from the tree upward gets only the search
    // bit, enough to pass through it.
    for (fs::path folder = fs::absolute(tree); folder != folder.root_path(); folder = folder.parent_path())
        fs::permissions(folder, fs::perms::others_exec, fs::perm_options::add);
    // Adds read to files and read plus search to folders, keeping every existing bit.
    for (const auto &entry : fs::recursive_directory_iterator(tree))
        fs::permissions(entry.path(), entry.is_directory() ? fs::perms::others_read | fs::perms::others_exec
                                                           : fs::perms::others_read,
                        fs::perm_options::add);
    // The iterator covers only entries below the tree, so the tree itself is opened here.
    fs::permissions(tree, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
}

std::string loopback(int port) { return "127.0.0.1:" + std::to_string(port); }

std::string read_or_empty(const fs::path &file) {
    std::error_code ec;
    // The error_code overload makes a failed check read as empty instead of throwing.
    return fs::exists(file, ec) ? read_file(file) : std::string();
}

}  // namespace

std::string NginxServer::unavailable() {
    // Returns the first program that is missing or not executable, or an empty string when both
    // can run; the constructor throws with that text.
    for (const char *program : {nginx_program, fpm_program})
        if (::access(program, X_OK) != 0) return std::string(program) + " is not installed (scripts/setup installs it)";
    return "";
}

NginxServer::NginxServer(const fs::path &tree, Kind kind) : port_(free_port()), fpm_port_(free_port()) {
    if (std::string why = unavailable(); !why.empty()) throw std::runtime_error(why);
    const bool production = kind == Kind::Production;
    // Production serves the PHP scripts, overwriting any copies the tree already holds.
    if (production)
        for (const char *script : {"download.php", "casefold.php"})
            fs::copy_file(server_folder / script, tree / script, fs::copy_options::overwrite_existing);
    open_to_workers(tree);
    const fs::path run = run_.path();
    const std::string root = fs::absolute(tree).string();
    // Only when running as root does the main config name a worker user.
    const bool root_user = ::geteuid() == 0;

    std::string pool = read_file(server_folder / "php-fpm-pool.conf");
    pool = with_line(pool, "; address", "listen = " + loopback(fpm_port_));
    // open_basedir limits PHP file access to the tree and /tmp.
    pool = with_line(pool, "; tree", "php_admin_value[open_basedir] = " + root + "/:/tmp/");
    write_file(run / "pool.conf", pool);
    write_file(run / "php-fpm.conf", "[global]\npid = " + (run / "php-fpm.pid").string() +
                                         "\nerror_log = " + (run / "php-fpm.log").string() +
                                         "\ndaemonize = no\ninclude = " + (run / "pool.conf").string() + "\n");

    std::string site = read_file(server_folder / "nginx.conf");
    site = with_line(site, "# address", "    listen " + loopback(port_) + ";");
    site = with_line(site, "# tree", "    root " + root + ";");
    site = with_line(site, "# pool", "        fastcgi_pass " + loopback(fpm_port_) + ";");
    // Any other kind discards the template and serves the tree as static files, logging each
    // request as method, URI and status to access.log, which requests() reads.
    if (!production)
        site = "server {\n    listen " + loopback(port_) + ";\n    root " + root + ";\n    access_log " +
               (run / "access.log").string() + " requests;\n}\n";
    write_file(run / "site.conf", site);
    fs::copy_file("/etc/nginx/fastcgi_params", run / "fastcgi_params");
    // Bodies above the buffer go to a temporary file that the workers write.
    const fs::path body_files = run / "body";
    fs::create_directory(body_files);
    // Full permissions so workers running as another user can write request bodies there.
    fs::permissions(body_files, fs::perms::all);
    fs::permissions(run, fs::perms::others_exec, fs::perm_options::add);
    std::ostringstream main;
    main << "daemon off;\nworker_processes 2;\npid " << (run / "nginx.pid").string() << ";\n"
         << (root_user ? std::string("user ") + worker_user + ";\n" : "") << "error_log "
         << (run / "nginx-error.log").string() << " warn;\n"
         << "events { worker_connections 1024; }\n"
         << "http {\n    include /etc/nginx/mime.types;\n    default_type application/octet-stream;\n"
         << "    access_log off;\n    log_format requests '$request_method $uri $status';\n"
         << "    client_body_temp_path " << body_files.string() << ";\n";
    // Each of these temporary paths is moved into the run folder, away from the system defaults.
    for (const char *kind : {"fastcgi", "proxy", "uwsgi", "scgi"})
        main << "    " << kind << "_temp_path " << (run / kind).string() << ";\n";
    main << "    include " << (run / "site.conf").string() << ";\n}\n";
    write_file(run / "nginx.conf", main.str());

    ChildOptions quiet;
    quiet.output_file = (run / "output.log").string();
    // php-fpm must accept before nginx starts, so the first PHP request has a pool to reach.
    if (production) {
        fpm_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{fpm_program, "--nodaemonize", "--fpm-config", (run / "php-fpm.conf").string()},
            quiet);
        wait_until_accepting(fpm_port_, *fpm_, "php-fpm");
    }
    nginx_ = std::make_unique<ChildProcess>(std::vector<std::string>{nginx_program, "-e", (run / "nginx-error.log").string(),
                                                                     "-c", (run / "nginx.conf").string()},
                                            quiet);
    wait_until_accepting(port_, *nginx_, "nginx");
}

NginxServer::~NginxServer() {
    // nginx is released before php-fpm, the reverse of the start order.
    nginx_.reset();
    fpm_.reset();
}

std::string NginxServer::base_url() const { return "http://" + loopback(port_) + "/"; }

std::string NginxServer::error_logs() const {
    return read_or_empty(run_ / "nginx-error.log") + read_or_empty(run_ / "php-fpm.log") +
           read_or_empty(run_ / "output.log");
}

bool NginxServer::buffered_an_answer_to_disk() const {
    // Searches the error log, which the main config keeps at warn level, for nginx's message about
    // an answer spilled to a temporary file.
    return read_or_empty(run_ / "nginx-error.log").find("buffered to a temporary file") != std::string::npos;
}

std::vector<std::string> NginxServer::requests() const {
    std::vector<std::string> lines;
    std::istringstream log(read_or_empty(run_ / "access.log"));
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
}
