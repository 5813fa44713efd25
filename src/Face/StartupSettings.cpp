/*
 * Loads the stamped settings and, when they are missing, shows an error box, then rethrows the
 * same exception.
 */
#include "StartupSettings.h"

#include "Settings.h"

#include "Platform/MessageBox.h"

namespace face {

void read_settings() {
    try {
        stamped::load_settings();
    } catch (const stamped::MissingSettings &) {
        platform::message_box(u"No settings. Please use Packsmith.exe", u"Error", platform::MsgIcon::Error);
        throw;
    }
}

}  // namespace face
