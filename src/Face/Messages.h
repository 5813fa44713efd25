#pragma once
// The messages of an interface language, from the executable's string table.
#include <cstdint>
#include <string>
#include <vector>

// String `id` of the running executable; empty when it has none.
std::u16string load_string(std::int32_t id);
// The block of a language: strings base, base + 1, ... up to the first empty one.
std::vector<std::u16string> load_language_strings(std::int32_t base);
