// Feeds arbitrary bytes through the decoder and the field reader, reading records of ten fields
// and lines the way the bank, settings and records readers do.
#include "core/fieldreader.h"
#include "core/textcodec.h"

#include <QByteArray>
#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    core::FieldReader reader(core::decodeText(bytes));
    reader.readLine();
    QStringList fields;
    int guard = 0;
    while (!reader.atEnd() && ++guard < 1000000) {
        if (!reader.readRecord(10, fields))
            break;
        if (fields.size() != 10)
            __builtin_trap();
    }
    (void)core::encodeGbk(core::decodeGbk(bytes));
    return 0;
}
