/*
 * Sends the program's message boxes to the view as stderr lines; the view must outlive the
 * handler.
 */
#include "BoxLines.h"

#include "CliView.h"

#include "Platform/MessageBox.h"

namespace cli {

void show_boxes_as_lines(CliView &view) {
    platform::set_message_box_handler(
        [&view](const std::u16string &text, const std::u16string &caption, platform::MsgIcon) { view.box(text, caption); });
}

}  // namespace cli
