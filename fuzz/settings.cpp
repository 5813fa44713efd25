// The settings resource is read from the launcher's own file, which anyone can
// edit or damage. Any bytes must decode without reading past them, field by
// field exactly as the reader of one field sees them, and what packsmith would
// store for the decoded texts must decode to the same texts.
#include "Settings.h"
#include "SettingsScramble.h"
#include "Finding.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // Exactly the input's size, so that the address sanitizer sees any read beyond it.
    const std::vector<std::uint8_t> stored(data, data + size);
    const stamped::SettingsFields fields = stamped::decode_settings_fields(stored);

    std::vector<std::uint8_t> plain = stored;
    stamped::scramble_settings(plain);
    const std::uint8_t *cursor = plain.data();
    const std::uint8_t *const end = plain.data() + plain.size();
    for (const std::u16string &field : fields) {
        const std::uint8_t *before = cursor;
        if (stamped::read_settings_field(cursor, end) != field) finding("the fields differ from those read one by one");
        if (cursor < before || cursor > end) finding("the cursor left the data");
        if (static_cast<std::size_t>(cursor - before) < 2 * field.size())
            finding("a field is longer than what it used");
    }

    if (stamped::decode_settings_fields(stamped::encode_settings_fields(fields)) != fields)
        finding("stored and read again, the texts changed");
    return 0;
}
