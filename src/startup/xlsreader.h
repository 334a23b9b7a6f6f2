#pragma once
// Excel 97-2003 workbooks (BIFF, whatever the file is called). The parser trusts the lengths a
// damaged file gives and can read past its buffers, so the program never runs it itself: the
// helper program xlsread, beside the program's executable, reads the file and sends the rows back
// (tools/xlsread/protocol.h). A helper that is missing, crashes, runs past the time limit or
// sends anything else than that stream makes a broken-off read, which keeps the rows that came
// through whole before the break.

#include "workbook.h"

#include <QByteArray>

namespace startup {

// Columns 1 to maxColumns of the sheet the workbook opens on.
SheetCells readXls(const QString& path, int maxColumns);

// The sheet as far as the helper's output holds whole frames in form (tools/xlsread/protocol.h).
// It is whole only when the helper ended by itself with status 0 (endedWell) and its last frame
// said so. readXls decodes what the helper sent through this.
SheetCells decodeXlsReadStream(const QByteArray& output, bool endedWell, int maxColumns);

// How long the helper may take for one workbook, from its start to its end.
inline constexpr int kXlsReadTimeoutMs = 30000;

// The helper's name beside the program's executable (core::helperProgram).
inline constexpr char kXlsReadHelper[] = "xlsread";

} // namespace startup
