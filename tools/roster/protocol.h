#pragma once
// What tolvane-roster writes on its standard output for the store helper to read back, in the
// framing of tools/helperframe/helperframe.h.
//
//   stream := header frame*
//   header := "TOLVANE-ROSTER 1\n"
//   frame  := 'R' one candidate: six 's' pieces (UTF-8): sequence number, exam access code, ID
//                 code, name, vehicle class (upper case), remarks
//           | 'C' every row up to the first empty ID code was read; the last frame
//           | 'P' the read broke off or the bytes are no workbook; the last frame
//
// Called as: tolvane-roster, with the workbook's bytes (.xls or .xlsx content) on standard input.
// A stream without its last frame counts as broken off after the rows it holds.

namespace rosterproto {

inline constexpr char kHeader[] = "TOLVANE-ROSTER 1\n";
inline constexpr char kRow = 'R';
inline constexpr char kComplete = 'C';
inline constexpr char kPartial = 'P';
inline constexpr char kCell = 's';
inline constexpr int kColumns = 6;

} // namespace rosterproto
