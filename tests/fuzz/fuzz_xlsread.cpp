// Runs the xlsread helper's own code (tools/xlsread/main.cpp, its main renamed) on arbitrary
// bytes as a workbook file, with its standard output caught in a file, then reads that output the
// way the program does: a helper that says it read every row must have sent a whole sheet.
#include "startup/xlsreader.h"

#include "helpermain.h"

#include <QByteArray>

int xlsread_main(int argc, char* argv[]);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzhelper::Run helper;
    if (!fuzzhelper::runMain(xlsread_main, "xlsread", {"6"}, data, size, &helper))
        return 0;
    const int status = helper.status;
    const QByteArray& output = helper.output;
    const startup::SheetCells sheet = startup::decodeXlsReadStream(output, status == 0, 6);
    if (!output.startsWith("XLSREAD 1\n") || (status == 0 && !sheet.whole) || (status != 0 && sheet.whole))
        __builtin_trap();
    return 0;
}
