// The one rule for paths: every case of the shared table, in UTF-8 and UTF-16.
#include "PathCases.h"

#include "Protocol/CaseFold.h"
#include "Protocol/PathRule.h"

#include "Platform/Utf.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using protocol::PathProblem;

// Converts through the platform's UTF-8 to UTF-16 routine, so each case can be written once as a
// UTF-8 literal and still be checked in both encodings.
std::u16string utf16(std::string_view utf8) { return platform::to_utf16(utf8); }

// Makes a path readable in a failure trace. Bytes below 0x20, and 0x7F, become \x followed by the
// byte's decimal value, so a newline (10) prints as \x10. Every other byte, including multi-byte
// UTF-8, is copied unchanged, and the result is wrapped in double quotes.
std::string printable(std::string_view path) {
    std::string out;
    for (char c : path) {
        auto u = static_cast<unsigned char>(c);
        out += u < 0x20 || u == 0x7F ? "\\x" + std::to_string(u) : std::string(1, c);
    }
    return "\"" + out + "\"";
}

// Each row of the shared table must get the same verdict from the UTF-8 and UTF-16 entry points,
// and both must name the same problem. A row with other_case must be safe, and its other spelling
// must also be safe, equal ignoring case, and different byte for byte.
TEST(PathRuleTest, SharedCasesInUtf8AndUtf16) {
    for (const path_cases::PathCase &c : path_cases::cases) {
        SCOPED_TRACE(printable(c.path));
        EXPECT_EQ(protocol::is_safe_path_utf8(c.path), c.safe);
        EXPECT_EQ(protocol::is_safe_path(utf16(c.path)), c.safe);
        // The two problem functions are compared with each other rather than with a fixed value,
        // so a table row needs no expected problem of its own to tie both encodings together.
        EXPECT_EQ(protocol::path_problem(utf16(c.path)), protocol::path_problem_utf8(c.path));
        if (!c.other_case.empty()) {
            EXPECT_TRUE(c.safe);
            EXPECT_TRUE(protocol::is_safe_path_utf8(c.other_case));
            EXPECT_TRUE(protocol::equal_ignoring_case_utf8(c.path, c.other_case));
            // Guards the table itself: if other_case were identical to path, the case-insensitive
            // check would prove nothing.
            EXPECT_NE(c.path, c.other_case);
        }
    }
}

// Folds every safe path and inserts it into a set. A false second member from insert means two
// safe rows fold to the same text.
TEST(PathRuleTest, SafeCasesAreDistinctNamesIgnoringCase) {
    // Servers keep all safe cases in one tree, so no two may name one file.
    std::set<std::string> folded;
    for (const path_cases::PathCase &c : path_cases::cases)
        if (c.safe) {
            EXPECT_TRUE(folded.insert(protocol::fold_case_utf8(c.path)).second) << c.path;
        }
}

TEST(PathRuleTest, EachProblemIsNamed) {
    struct Case {
        std::string_view path;
        PathProblem problem;
    };
    // One or more rows per problem. A letter and a colon counts as absolute even with nothing
    // after it ("z:"), while a digit before the colon is a forbidden character ("1:x"). In
    // "a/...", the trailing dot is what the rule reports, not a dot component.
    const Case cases[] = {
        {"Data\\x.txt", PathProblem::none},
        {"", PathProblem::empty},
        {"\\x", PathProblem::absolute},
        {"/x", PathProblem::absolute},
        {"C:\\x", PathProblem::absolute},
        {"z:", PathProblem::absolute},
        {"1:x", PathProblem::forbidden_character},
        {"a\\\\b", PathProblem::empty_component},
        {"a/", PathProblem::empty_component},
        {".", PathProblem::dot_component},
        {"a/../b", PathProblem::dot_component},
        {"a/b.", PathProblem::trailing_dot_or_space},
        {"a /b", PathProblem::trailing_dot_or_space},
        {"a/...", PathProblem::trailing_dot_or_space},
        {"a*", PathProblem::forbidden_character},
        {"a\nb", PathProblem::forbidden_character},
        {"\xC3\xA9t\xC3\xA9", PathProblem::none},
    };
    std::set<std::string> texts;
    for (const Case &c : cases) {
        SCOPED_TRACE(printable(c.path));
        EXPECT_EQ(protocol::path_problem_utf8(c.path), c.problem);
        EXPECT_EQ(protocol::path_problem(utf16(c.path)), c.problem);
        texts.insert(protocol::describe(c.problem));
    }
    // The rows above use seven distinct problems (none, empty, absolute, empty_component,
    // dot_component, trailing_dot_or_space, forbidden_character), so seven distinct texts means
    // none of them shares a description. A row with a new problem must raise this count.
    EXPECT_EQ(texts.size(), 7u) << "every problem has a text of its own";
}

TEST(PathRuleTest, NamesWindowsCannotHold) {
    struct Case {
        std::string_view path;
        PathProblem problem;
    };
    const Case cases[] = {
        {"CON", PathProblem::device_name},
        {"Data\\nul.txt", PathProblem::device_name},
        {"aux.tar.gz", PathProblem::device_name},
        {"Data\\Prn\\x.txt", PathProblem::device_name},
        {"COM1", PathProblem::device_name},
        {"lpt9.log", PathProblem::device_name},
        {"CON .txt", PathProblem::device_name},        // spaces before the extension go
        {"COM\xC2\xB9.dat", PathProblem::device_name},  // COM and a superscript one
        {"LPT\xC2\xB3", PathProblem::device_name},      // LPT and a superscript three
        {"conout$", PathProblem::device_name},
        {"Data\\a<b.txt", PathProblem::forbidden_on_windows},
        {"a>b", PathProblem::forbidden_on_windows},
        {"say \"hi\".txt", PathProblem::forbidden_on_windows},
        {"a|b", PathProblem::forbidden_on_windows},
        {"what?.txt", PathProblem::forbidden_on_windows},
        // Names that only resemble devices are files.
        {"CONSOLE.txt", PathProblem::none},
        {"COM0", PathProblem::none},
        {"COM10", PathProblem::none},
        {"LPT", PathProblem::none},
        {"xcon", PathProblem::none},
        {"Data\\NUL_stats.dat", PathProblem::none},
        {"COM\xC2\xB4", PathProblem::none},  // an acute accent, no digit
        {"\xC3\x87ON", PathProblem::none},   // a C with cedilla, then ON
        {".con", PathProblem::none},
        // What the path rule already refuses comes first.
        {"Data\\..\\CON", PathProblem::dot_component},
        {"NUL.", PathProblem::trailing_dot_or_space},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(printable(c.path));
        EXPECT_EQ(protocol::windows_path_problem_utf8(c.path), c.problem);
        // The name-only checks are compared only on paths that pass the general rule. For the last
        // two rows the expected value is a general problem, which only the whole-path check
        // reports.
        if (protocol::is_safe_path_utf8(c.path)) {
            EXPECT_EQ(protocol::windows_name_problem(utf16(c.path)), c.problem);
            EXPECT_EQ(protocol::windows_name_problem_utf8(c.path), c.problem);
        }
    }
    // Every safe path of the shared table is one Windows can hold.
    for (const path_cases::PathCase &c : path_cases::cases)
        if (c.safe) EXPECT_EQ(protocol::windows_path_problem_utf8(c.path), PathProblem::none) << c.path;
    // device_name and forbidden_on_windows are not counted by EachProblemIsNamed, so their texts
    // are kept apart here instead.
    EXPECT_STRNE(protocol::describe(PathProblem::device_name), protocol::describe(PathProblem::forbidden_on_windows));
}

}  // namespace
