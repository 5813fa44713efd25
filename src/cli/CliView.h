#pragma once
// What launcher-cli shows of a run: each status line as a line of its own, the
// amount, speed and time left as one live line on a terminal (redrawn at most
// ten times a second), notices as "caption: text" lines on stderr, and what
// the run fetched once it is over. It draws snapshots; it learns nothing from
// its own texts.
#include "Options.h"
#include "RunTexts.h"

#include "Engine/Run.h"
#include "Pacing.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace cli {

// "999 bytes", "12 KB", "3.4 MB", "340 MB", "1.5 GB".
std::string amount_text(std::int64_t bytes);

class CliView {
public:
    // `live`: stdout is a terminal, which gets the live line and the summary.
    // Quiet, it prints notices and boxes only.
    CliView(face::Messages strings, bool live, Verbosity verbosity = Verbosity::normal, std::FILE *out = stdout,
            std::FILE *err = stderr);

    // `now`: a snapshot read after the line, as new as it or newer.
    void status(const engine::StatusLine &line, const engine::Snapshot &now);
    // Redraws the live line when one is due at `now_ns`.
    void progress(const engine::Snapshot &snapshot, std::int64_t now_ns);
    void notice(const engine::Notice &notice);
    // A request as it ended, on stderr, when verbose: "GET ADDRESS: 200", or
    // with libcurl's words when no whole answer came.
    void request(const engine::RequestEntry &request);
    bool shows_requests() const { return verbosity_ == Verbosity::verbose; }
    // A box of the program itself (settings missing, say), as a line on stderr.
    void box(const std::u16string &text, const std::u16string &caption);
    // Clears the live line and prints the summary of a run that put files in place.
    void finish(const engine::Snapshot &last, const engine::RunResult &result, double seconds);
    // How many times the live line was drawn.
    int redraws() const { return redraws_; }

private:
    void draw(const engine::Snapshot &snapshot);
    void clear_live_line();

    face::Messages strings_;
    bool live_;
    Verbosity verbosity_;
    std::FILE *out_, *err_;
    face::Pacing pacing_;
    std::u16string printed_;
    int index_ = 0;
    bool dirty_ = false;
    int redraws_ = 0;
};

}  // namespace cli
