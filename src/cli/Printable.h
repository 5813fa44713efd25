#pragma once
// Texts from the server or the list go to a terminal, which would obey any
// control sequence they carry: each control character becomes its escape as
// text, and a long text is cut to an excerpt ending in "…".
#include <cstddef>
#include <string>
#include <string_view>

namespace cli {

enum class LineBreaks { Escape, Keep };

// UTF-8 for the terminal; `limit` counts characters of the result before the "…".
std::string printable(std::u16string_view text, LineBreaks breaks = LineBreaks::Escape, std::size_t limit = 400);

}  // namespace cli
