#include "BoxLines.h"

#include "CliControls.h"
#include "Printable.h"

#include "Platform/MessageBox.h"

#include <cstdio>

void show_boxes_as_lines(CliTerminal &terminal) {
    platform::set_message_box_handler([&terminal](const std::u16string &text, const std::u16string &caption,
                                                  platform::MsgIcon) {
        terminal.clear_live_line();
        const std::string line = printable(caption) + ": " + printable(text, LineBreaks::Keep) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    });
}
