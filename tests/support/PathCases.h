#pragma once
// One table of paths for every side that reads them: the protocol's rule itself,
// the launcher's list reader, packsmith serve and download.php. A side that
// accepts what another refuses (or finds a file another misses) is a client that
// cannot update, so all of them run these same cases.
#include <string_view>

namespace path_cases {

using namespace std::string_view_literals;

struct PathCase {
    std::string_view path;  // UTF-8 as the list gives it (a batch name adds ".bz2")
    bool safe;
    // For a safe path: the same name in other letter case, which every side must
    // take for it; empty when the case has none.
    std::string_view other_case = {};
};

// The safe ones can all exist in one tree at once; the unsafe ones mostly name
// Data\x.txt in a way that a careless side would resolve to it.
inline constexpr PathCase cases[] = {
    {"Data\\x.txt"sv, true, "DATA\\X.TXT"sv},
    {"Data/y.txt"sv, true, "data/Y.TXT"sv},
    {"Readme"sv, true, "rEADME"sv},
    {".hidden"sv, true},
    {"a..b"sv, true},
    {" leading space.txt"sv, true},
    {"Data\\100% [final] #1 & more+'.txt"sv, true},
    {"Data\\Sub Dir\\Tëxtures ü.pak"sv, true, "data\\sub dir\\TËXTURES Ü.PAK"sv},
    {"Æble\\Øst.txt"sv, true, "æBLE\\øST.TXT"sv},
    {"Σοφία\\Ωμέγας.txt"sv, true, "ΣΟΦΊΑ\\ΩΜΈΓΑΣ.TXT"sv},
    {"Кошка.dat"sv, true, "кОШКА.DAT"sv},
    {"\U00010400\U00010401.txt"sv, true, "\U00010428\U00010429.txt"sv},  // Deseret, beyond the BMP
    {"kelvin.txt"sv, true, "\u212Aelvin.txt"sv},                         // the Kelvin sign folds to k
    {"データ\\説明.txt"sv, true},

    {""sv, false},
    {"\\Data\\x.txt"sv, false},
    {"/Data/x.txt"sv, false},
    {"C:\\Data\\x.txt"sv, false},
    {"c:x.txt"sv, false},
    {"Data\\\\x.txt"sv, false},
    {"Data//x.txt"sv, false},
    {"Data/\\x.txt"sv, false},
    {"Data\\x.txt\\"sv, false},
    {"Data\\.\\x.txt"sv, false},
    {".\\Data\\x.txt"sv, false},
    {"Data\\..\\Data\\x.txt"sv, false},
    {"..\\Data\\x.txt"sv, false},
    {"Data\\.."sv, false},
    {"Data\\x.txt."sv, false},
    {"Data\\x.txt "sv, false},
    {"Data.\\x.txt"sv, false},
    {"Data \\x.txt"sv, false},
    {"Data\\..."sv, false},
    {"Data\\x.txt:stream"sv, false},
    {"Data\\x*.txt"sv, false},
    {"Data\\x\t.txt"sv, false},
    {"Data\\x\x01.txt"sv, false},
    {"Data\\x\x7F.txt"sv, false},
    {"Data\\x.txt\0"sv, false},
};

}  // namespace path_cases
