#include "CommandLine.h"

#include "Console.h"
#include "Process.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

namespace {

std::size_t edit_distance(const std::string &a, const std::string &b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The known word closest to a mistyped one, when it is close enough to be the
// likely intent (a slip of one or two keys).
std::string closest(const std::string &word, const std::vector<std::string> &known) {
    std::string best;
    std::size_t best_distance = std::max<std::size_t>(2, word.size() / 4) + 1;
    for (const std::string &candidate : known) {
        std::size_t distance = edit_distance(word, candidate);
        if (distance < best_distance) best = candidate, best_distance = distance;
    }
    return best;
}

std::vector<std::string> long_names(const CLI::App &app) {
    std::vector<std::string> names;
    for (const CLI::Option *option : app.get_options())
        for (const std::string &name : option->get_lnames()) names.push_back("--" + name);
    return names;
}

std::vector<std::string> command_names(const CLI::App &app) {
    std::vector<std::string> names;
    for (const CLI::App *command : app.get_subcommands([](const CLI::App *) { return true; }))
        names.push_back(command->get_name());
    return names;
}

// The sub-command that the command line had reached, and its full name.
const CLI::App &innermost(const CLI::App &app, std::string &full_name) {
    full_name = app.get_name();
    const CLI::App *current = &app;
    while (!current->get_subcommands().empty()) {
        current = current->get_subcommands().front();
        full_name += " " + current->get_name();
    }
    return *current;
}

// CLI11 lists every word it could not place, values of unknown options
// included and in no useful order; name the unknown option instead, or the
// first stray word, in the order given.
std::string describe(const CLI::ParseError &error, const CLI::App &failed, int argc, const char *const *argv) {
    const std::vector<std::string> stray = failed.remaining();
    if (stray.empty()) return error.what();
    std::string first_word;
    bool options_ended = false;  // after "--", every word is an argument
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--" && !options_ended) {
            options_ended = true;
            continue;
        }
        if (std::find(stray.begin(), stray.end(), word) == stray.end()) continue;
        if (!options_ended && word.size() > 1 && word[0] == '-') {
            const std::string name = word.substr(0, word.find('='));
            std::string guess = closest(name, long_names(failed));
            return "unknown option " + name + (guess.empty() ? "" : " (did you mean " + guess + "?)");
        }
        if (first_word.empty()) first_word = word;
    }
    return "unexpected argument \"" + (first_word.empty() ? stray.front() : first_word) + "\"";
}

// Breaks `text` into lines of at most `width` characters at spaces (a word
// longer than that stands alone), keeping its own line breaks.
std::string wrapped(const std::string &text, std::size_t width) {
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::size_t length = 0;
        std::size_t at = start;
        while (at < end) {
            const std::size_t space = std::min(text.find(' ', at), end);
            const std::size_t word = space - at;
            if (length > 0 && length + 1 + word > width) {
                out += '\n';
                length = 0;
            } else if (length > 0) {
                out += ' ';
                ++length;
            }
            out.append(text, at, word);
            length += word;
            at = space + 1;
        }
        if (end < text.size()) out += '\n';
        start = end + 1;
    }
    return out;
}

// CLI11's help with every text wrapped to the terminal's width (80 columns
// when the help goes to a file or a pipe): descriptions beside their options,
// the program's description and its footer.
class WrappingFormatter : public CLI::Formatter {
public:
    explicit WrappingFormatter(std::size_t columns) : columns_(columns) {}
    std::string make_option_desc(const CLI::Option *option) const override {
        return wrapped(CLI::Formatter::make_option_desc(option), beside_column());
    }
    std::string make_subcommand(const CLI::App *command) const override {
        std::stringstream out;
        CLI::detail::format_help(out, command->get_display_name(true),
                                 wrapped(command->get_description(), beside_column()), column_width_);
        return out.str();
    }
    std::string make_description(const CLI::App *app) const override {
        return wrapped(CLI::Formatter::make_description(app), columns_);
    }
    std::string make_footer(const CLI::App *app) const override {
        return wrapped(CLI::Formatter::make_footer(app), columns_);
    }

private:
    // What is left beside the options' column, however narrow the terminal.
    std::size_t beside_column() const {
        return std::max<std::size_t>(columns_ > column_width_ ? columns_ - column_width_ : 0, 20);
    }
    std::size_t columns_;
};

void wrap_help(CLI::App &app, const std::shared_ptr<CLI::Formatter> &formatter) {
    app.formatter(formatter);
    for (CLI::App *command : app.get_subcommands([](CLI::App *) { return true; })) wrap_help(*command, formatter);
}

}  // namespace

const char *project_version() { return PROJECT_VERSION_TEXT; }

void add_version_flag(CLI::App &app) {
    app.set_version_flag("--version", app.get_name() + " " + project_version(), "Print the version and exit");
}

std::optional<int> parse_command_line(CLI::App &app, int argc, const char *const *argv) {
    // In UTF-8 whatever the system's code page, so that a folder named in any
    // script reaches the program as the player typed it.
    const std::vector<std::string> arguments = program_arguments(argc, argv);
    std::vector<const char *> pointers;
    for (const std::string &argument : arguments) pointers.push_back(argument.c_str());
    // "--" ends the options; as the last word it ends them before nothing,
    // which CLI11 would take for an unknown option.
    if (pointers.size() > 1 && std::string_view(pointers.back()) == "--") pointers.pop_back();
    argc = static_cast<int>(pointers.size());
    pointers.push_back(nullptr);
    argv = pointers.data();

    // A first word that names no command would otherwise be reported as a
    // missing command; say which word was not understood.
    std::vector<std::string> commands = command_names(app);
    if (argc > 1 && !commands.empty() && argv[1][0] != '-' &&
        std::find(commands.begin(), commands.end(), argv[1]) == commands.end()) {
        std::string guess = closest(argv[1], commands);
        std::fprintf(stderr, "%s: unknown command \"%s\"%s\nRun '%s --help' for the list of commands.\n",
                     app.get_name().c_str(), argv[1], guess.empty() ? "" : (" (did you mean " + guess + "?)").c_str(),
                     app.get_name().c_str());
        return exit_usage;
    }
    wrap_help(app, std::make_shared<WrappingFormatter>(static_cast<std::size_t>(output_columns())));
    try {
        app.parse(argc, argv);
        return std::nullopt;
    } catch (const CLI::CallForHelp &) {
        std::fputs(app.help().c_str(), stdout);  // the help of the sub-command given, if any
        return 0;
    } catch (const CLI::CallForVersion &version) {
        std::printf("%s\n", version.what());
        return 0;
    } catch (const CLI::ParseError &error) {
        std::string name;
        const CLI::App &failed = innermost(app, name);
        std::fprintf(stderr, "%s: %s\nRun '%s --help' for usage.\n", name.c_str(), describe(error, failed, argc, argv).c_str(),
                     name.c_str());
        return exit_usage;
    }
}

}  // namespace platform
