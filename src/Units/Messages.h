#pragma once
// The messages of an interface language, from the executable's string table.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// String `id` of the running executable; empty when it has none.
std::u16string load_string(std::int32_t id);
// The block of a language: strings base, base + 1, ... up to the first empty one.
std::vector<std::u16string> load_language_strings(std::int32_t base);

// A string table as the build keeps it: one "ID<TAB>text" per line, backslash-n
// for a line feed and two backslashes for one.
std::map<std::int32_t, std::string> parse_string_table(const std::string &table);
