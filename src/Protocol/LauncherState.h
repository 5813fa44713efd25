#pragma once
// The files a launcher keeps for itself in the client folder. They belong to
// the player's machine, never to an update tree: a publisher leaves them out of
// the list it makes, and their names are the launcher's alone.
//
//   data.dat        the stored list time         } in the folder's root
//   listtime.dat    the signed list's time       }
//   update.sh       the self-update script       }
//   .update.lock    the folder lock              }
//   .NAME.update-staged   a file being written, beside NAME  } in any folder
//   .NAME.update-resume   a cut download kept for resuming   }
//   .NAME.update-old      a replaced launcher, set aside     } beside the launcher
//
// Paths are relative to the client folder, with "/" or "\" separators; the
// names are compared as written (the launcher writes them so).
#include <string>
#include <string_view>

namespace protocol::launcher_state {

inline constexpr std::string_view stored_time_name = "data.dat";
inline constexpr std::string_view list_time_name = "listtime.dat";
inline constexpr std::string_view update_script_name = "update.sh";
inline constexpr std::string_view lock_name = ".update.lock";
inline constexpr std::string_view staged_suffix = ".update-staged";
inline constexpr std::string_view resume_suffix = ".update-resume";
inline constexpr std::string_view set_aside_suffix = ".update-old";

// The staged or resume file beside `path` ("Data/a.pak" -> "Data/.a.pak.update-staged").
std::string beside(std::string_view path, std::string_view suffix);

// Whether a file name (no folder) is a staged, resume or set-aside file's.
bool is_kept_beside(std::string_view name);

// Whether `path` names one of the files above.
bool is_state_file(std::string_view path);

}  // namespace protocol::launcher_state
