/*
 * Folds names by Unicode simple case folding and compares them folded, for UTF-16 and UTF-8 text
 * alike. fold_case looks BMP code points up in a 65,536-entry table built once from the generated
 * rows, and binary-searches those rows for the rest. compare_ignoring_case goes through UTF-16
 * units with that table until either side reaches a surrogate, then hands the remainder to
 * compare_folded, which decodes and folds whole code points. The UTF-8 functions always take the
 * code-point way.
 */
#include "Protocol/CaseFold.h"

#include "Protocol/Unicode.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace protocol {

namespace {

// One row of the generated table: a code point and what it folds to.
struct Fold {
    char32_t from, to;
};

// fold_case binary-searches these rows, so they must be sorted by `from`.
constexpr Fold folds[] = {
#include "CaseFoldTable.inc"
};

// The BMP is looked up on every unit of every name compared, so it is expanded
// once; the few supplementary-plane letters are found by binary search.
const std::array<char16_t, 0x10000> &bmp_table() {
    // A function-local static is built on the first call only, and its initialisation is
    // thread-safe, so concurrent first comparisons share one table.
    static const std::array<char16_t, 0x10000> table = [] {
        std::array<char16_t, 0x10000> expanded{};
        // Identity first, so every unit without a row, surrogates included, folds to itself.
        for (std::size_t c = 0; c < expanded.size(); ++c) expanded[c] = static_cast<char16_t>(c);
        for (const Fold &fold : folds)
            if (fold.from < 0x10000) expanded[fold.from] = static_cast<char16_t>(fold.to);
        return expanded;
    }();
    return table;
}

// Each decoder returns the folded code point at an offset and its encoded length; each side
// advances by its own length.
template <typename DecodeA, typename DecodeB>
int compare_folded(std::size_t a_size, std::size_t b_size, DecodeA decode_a, DecodeB decode_b) {
    std::size_t i = 0, j = 0;
    while (i < a_size && j < b_size) {
        auto [x, x_length] = decode_a(i);
        auto [y, y_length] = decode_b(j);
        if (x != y) return x < y ? -1 : 1;
        i += x_length;
        j += y_length;
    }
    // When a side runs out, the longer text orders after: "ab" against "a" ends with i=1 < 2 and
    // j=1 = 1, giving 1 - 0 = 1.
    return (i < a_size) - (j < b_size);
}

struct Folded {
    char32_t code_point;
    std::size_t length;
};

// An unpaired surrogate is compared unfolded, as the value it decoded to.
Folded folded_at(std::u16string_view text, std::size_t at) {
    Utf16Char c = decode_utf16(text, at);
    return {c.valid ? fold_case(c.code_point) : c.code_point, c.length};
}

// An ill-formed byte stands for itself, above every code point, so it never
// equals a character.
Folded folded_at(std::string_view text, std::size_t at) {
    Utf8Char c = decode_utf8(text, at);
    return {c.valid ? fold_case(c.code_point) : 0x110000 + c.code_point, c.length};
}

// These overloads let fold_each pick the UTF-16 or UTF-8 decoder and encoder from the view's type.
Utf16Char decode(std::u16string_view text, std::size_t at) { return decode_utf16(text, at); }
Utf8Char decode(std::string_view text, std::size_t at) { return decode_utf8(text, at); }
void append(std::u16string &out, char32_t code_point) { append_utf16(out, code_point); }
void append(std::string &out, char32_t code_point) { append_utf8(out, code_point); }

// The reservation is only a guess, since a folded character may encode to a different length than
// the original.
template <typename Text, typename View>
Text fold_each(View name) {
    Text out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        auto c = decode(name, i);
        if (c.valid) append(out, fold_case(c.code_point));
        else out += name[i];
        i += c.length;
    }
    return out;
}

}  // namespace

// The pointer stays valid for the whole process, since it points into a function-local static.
const char16_t *fold_case_bmp_table() { return bmp_table().data(); }

char32_t fold_case(char32_t c) {
    if (c < 0x10000) return bmp_table()[c];
    // lower_bound gives the first row whose `from` is not below c; only an exact match folds.
    auto found = std::lower_bound(std::begin(folds), std::end(folds), c,
                                  [](const Fold &fold, char32_t code_point) { return fold.from < code_point; });
    return found != std::end(folds) && found->from == c ? found->to : c;
}

std::u16string fold_case(std::u16string_view name) { return fold_each<std::u16string>(name); }

std::string fold_case_utf8(std::string_view name) { return fold_each<std::string>(name); }

int compare_ignoring_case(std::u16string_view a, std::u16string_view b) {
    // The file set compares every path many times: units of the BMP go through
    // the table directly, and only a surrogate takes the way by code points
    // (which orders everything before it the same).
    static const char16_t *const table = fold_case_bmp_table();
    auto surrogate = [](char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; };
    // Units past the shorter length cannot be compared pairwise.
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    for (; i < n; ++i) {
        const char16_t x = a[i], y = b[i];
        // i stops at the first unit where either side holds a surrogate; every unit before it is
        // equal once folded.
        if (surrogate(x) || surrogate(y)) break;
        if (x == y) continue;
        const char16_t fx = table[x], fy = table[y];
        if (fx != fy) return fx < fy ? -1 : 1;
    }
    // No surrogate was met: the longer name orders after, so "Data" against "data\x" gives 0 - 1 =
    // -1.
    if (i == n) return (a.size() > n) - (b.size() > n);
    // Only the remainder from i is decoded; the offsets the decoders get are relative to i.
    return compare_folded(a.size() - i, b.size() - i, [&](std::size_t at) { return folded_at(a, i + at); },
                          [&](std::size_t at) { return folded_at(b, i + at); });
}

bool equal_ignoring_case(std::u16string_view a, std::u16string_view b) { return compare_ignoring_case(a, b) == 0; }

// No table fast path here; fold_case still answers BMP code points from the table.
bool equal_ignoring_case_utf8(std::string_view a, std::string_view b) {
    return compare_folded(a.size(), b.size(), [&](std::size_t at) { return folded_at(a, at); },
                          [&](std::size_t at) { return folded_at(b, at); }) == 0;
}

}  // namespace protocol
