/*
 * Maps Windows language ids to code pages and decodes bytes in a given code page. codePageOfLcid
 * checks a few full Chinese, Japanese and Korean ids first, then falls back to the primary
 * language. decodeCodePage handles GBK and UTF-8 directly and looks other code pages up by charset
 * name. When no decoder is found, it uses Windows-1252, and Latin-1 if even that decoder is
 * missing.
 */
#include "chmcodepage.h"

#include "core/textcodec.h"

#include <QStringDecoder>

namespace help {

QString decodeCodePage(const QByteArray& bytes, int codePage)
{
    // Both 936 and 54936 go through core::decodeGbk. Code pages 1252 and 28591 break out to the
    // shared Windows-1252 fallback below.
    switch (codePage) {
    case 936:
    case 54936:
        return core::decodeGbk(bytes);
    case 65001:
        return QString::fromUtf8(bytes);
    case 1252:
    case 28591:
        break;
    default: {
        // For example, 1251 is looked up as "windows-1251". A name the decoder does not know falls
        // through to the fallback, not to an error.
        const QByteArray name = codePage == 950   ? QByteArrayLiteral("Big5")
                                : codePage == 932 ? QByteArrayLiteral("Shift_JIS")
                                : codePage == 949 ? QByteArrayLiteral("EUC-KR")
                                                  : "windows-" + QByteArray::number(codePage);
        QStringDecoder decoder(name.constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
        break;
    }
    }
    // Windows-1252 differs from Latin-1 only in 0x80-0x9F, which help text rarely uses.
    QStringDecoder w1252("windows-1252");
    if (w1252.isValid())
        return w1252.decode(bytes);
    return QString::fromLatin1(bytes);
}

int codePageOfLcid(quint32 lcid)
{
    // Only the low 16 bits, the language id, are used; any sort bits above are ignored.
    const quint32 lang = lcid & 0xFFFF;
    switch (lang) {
    case 0x0804: // Chinese (PRC)
    case 0x1004: // Chinese (Singapore)
        return 936;
    case 0x0404: // Chinese (Taiwan)
    case 0x0C04: // Chinese (Hong Kong)
    case 0x1404: // Chinese (Macao)
        return 950;
    case 0x0411:
        return 932;
    case 0x0412:
        return 949;
    default:
        break;
    }
    // The low 10 bits give the primary language, so 0x0419 becomes 0x19 and returns 1251, whatever
    // its sublanguage.
    switch (lang & 0x3FF) { // primary language
    case 0x05: case 0x0E: case 0x15: case 0x18: case 0x1A: case 0x1B: case 0x24:
        return 1250; // Central European
    case 0x02: case 0x19: case 0x22: case 0x23: case 0x2F:
        return 1251; // Cyrillic
    case 0x08:
        return 1253;
    case 0x1F:
        return 1254;
    case 0x0D:
        return 1255;
    case 0x01:
        return 1256;
    case 0x25: case 0x26: case 0x27:
        return 1257;
    case 0x2A:
        return 1258;
    case 0x1E:
        return 874;
    // Any language not listed, including English, gets 1252.
    default:
        return 1252;
    }
}

} // namespace help
