#pragma once
// The string table as the build keeps it: one "ID<TAB>text" per line, ID from 0
// to 65535, backslash-n for a line feed and two backslashes for one. Every line
// is checked, so that a slip in an edited table is reported by line and reason
// instead of being skipped or ending the tool. packsmith bundle reads it with
// this, and so do the tests that build a launcher's strings.
#include <cstdint>
#include <map>
#include <string>

namespace stamped {

struct StringTable {
    std::map<std::int32_t, std::string> strings;
    std::string error;  // "line N: reason" for the first bad line; empty when all are good
};

StringTable read_string_table(const std::string &table);

// A resource number: digits only, 0 to 65535. Empty when `text` is one,
// otherwise why not.
std::string resource_number_problem(const std::string &text);

}  // namespace stamped
