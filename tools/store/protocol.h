#pragma once
// How the program talks to tolvane-store, in the framing of tools/helperframe/helperframe.h.
//
// Called as: tolvane-store <operation> [<application folder>]
// The folder is taken only by a helper that runs with its caller's rights (a test's folder); an
// installed, privileged helper uses its own. Codes and data never go on the command line: the
// request is read from standard input, a sequence of pieces (kind size ':' bytes) and nothing else.
//
// Request pieces:
//   'c'  the administrator code as typed (UTF-8)
//   'n'  a new administrator code (UTF-8)
//   'f'  a record field, as the records file keeps it (GBK/GB18030 bytes)
//   'r'  a record to delete: its fields 1 to 9 as 'f' pieces
//   'd'  the range settings file's bytes
//   'i'  an ID code, 'a' an exam access code (UTF-8)
//
// Operations (who may ask, when the helper is privileged):
//   status          anyone      → 'S'
//   read-range      anyone      → 'D' or 'N'
//   save-range      code        'd' [c]
//   add-record      anyone      ten 'f' (the serial, field 0, is given by the helper)
//   read-records    code        [c] → 'D' or 'N'
//   delete-records  code        [c] 'r'* → 'G'
//   check-code      -           c
//   set-code        see below   n [c]: with a code set, the current one (root needs none); with no
//                               code yet, an unprivileged helper or root only
//   roster-match    anyone      i a → 'M' or 'N'
//
// Answer: the header line, then frames (tag size ':' payload '\n'):
//   'S'  status; payload pieces 'p' privileged ("1"/"0"), 'a' administrator code ("none", "set",
//        "unreadable"), 'R' roster ("absent", "complete", "partial")
//   'D'  a file's bytes     'N'  no such file (payload: its path) / no match (no payload)
//   'G'  how many records were deleted (decimal)
//   'M'  the candidate's roster row: six 's' pieces (UTF-8)
//   'K'  done: the last frame of a successful run (exit status 0)
//   'E'  failed (exit status 1): pieces 'k' kind ("denied": the code was needed and not given
//        or wrong; "failed"), 'p' the file concerned (may be empty), 'r' the reason in Chinese
// Exit status 2: called wrongly. Anything else (a cut stream, a signal) is a failed run.

namespace storeproto {

inline constexpr char kHeader[] = "TOLVANE-STORE 1\n";

inline constexpr char kCode = 'c';
inline constexpr char kNewCode = 'n';
inline constexpr char kField = 'f';
inline constexpr char kRecord = 'r';
inline constexpr char kData = 'd';
inline constexpr char kIdCode = 'i';
inline constexpr char kAccessCode = 'a';

inline constexpr char kStatus = 'S';
inline constexpr char kFileBytes = 'D';
inline constexpr char kNothing = 'N';
inline constexpr char kDeleted = 'G';
inline constexpr char kMatch = 'M';
inline constexpr char kDone = 'K';
inline constexpr char kError = 'E';

// Pieces inside 'S' and 'E'.
inline constexpr char kPrivileged = 'p';
inline constexpr char kAdminState = 'a';
inline constexpr char kRosterState = 'R';
inline constexpr char kErrorKind = 'k';
inline constexpr char kErrorPath = 'p';
inline constexpr char kErrorReason = 'r';
inline constexpr char kCell = 's';

inline constexpr char kDenied[] = "denied";
inline constexpr char kFailed[] = "failed";

inline constexpr int kRecordFields = 10;
inline constexpr int kRosterColumns = 6;

} // namespace storeproto
