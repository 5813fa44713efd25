#pragma once

namespace cli {

// launcher-cli shows a box of its own (before any run) as one "caption: text"
// line on stderr, as it shows a run's notices.
class CliView;
void show_boxes_as_lines(CliView &view);

}  // namespace cli
