#include "textcodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <mutex>

namespace core {

namespace {

bool isStrictUtf8WithNonAscii(const QByteArray& bytes)
{
    bool nonAscii = false;
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            nonAscii = true;
            break;
        }
    }
    // The check stops at the first invalid sequence, so a GBK file costs next to nothing here.
    return nonAscii && QByteArrayView(bytes).isValidUtf8();
}

// One converter per direction, guarded: iconv handles are not thread-safe, and opening one
// costs more than converting a bank file.
struct Converter {
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    std::mutex mutex;
    Converter(const char* to, const char* from) { cd = iconv_open(to, from); }
    ~Converter()
    {
        if (cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd);
    }
};

// ICU's converters, when Qt has them, are several times faster than iconv, but opening one by name
// costs more than converting a record's field: each thread keeps one of each, reset before each
// use so that every call converts as a new converter would.
QStringDecoder& gb18030Decoder()
{
    thread_local QStringDecoder decoder("GB18030");
    decoder.resetState();
    return decoder;
}

QStringEncoder& gbkEncoder()
{
    thread_local QStringEncoder encoder("GBK");
    encoder.resetState();
    return encoder;
}

QStringEncoder& gb18030Encoder()
{
    thread_local QStringEncoder encoder("GB18030");
    encoder.resetState();
    return encoder;
}

} // namespace

TextEncoding detectEncoding(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return TextEncoding::Utf8;
    return isStrictUtf8WithNonAscii(bytes) ? TextEncoding::Utf8 : TextEncoding::Gbk;
}

QString decodeText(const QByteArray& bytes)
{
    if (detectEncoding(bytes) == TextEncoding::Utf8) {
        QByteArrayView view(bytes);
        if (bytes.startsWith("\xEF\xBB\xBF"))
            view = view.sliced(3);
        return QString::fromUtf8(view);
    }
    return decodeGbk(bytes);
}

QString decodeGbk(const QByteArray& bytes)
{
    QStringDecoder& icu = gb18030Decoder();
    if (icu.isValid())
        return icu.decode(bytes);
    // GB18030 is a superset of GBK and decodes every GBK file the same way.
    static Converter conv("UTF-16LE", "GB18030");
    std::lock_guard lock(conv.mutex);
    QString out;
    out.resize(bytes.size() + 1);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char* outPtr = reinterpret_cast<char*>(out.data());
    size_t outLeft = size_t(out.size()) * 2;
    iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
        size_t r = iconv(conv.cd, &in, &inLeft, &outPtr, &outLeft);
        if (r != size_t(-1))
            break;
        if (errno == EILSEQ || errno == EINVAL) {
            // An invalid or truncated byte sequence: one replacement character, then go on.
            if (outLeft < 2)
                break;
            *reinterpret_cast<char16_t*>(outPtr) = u'\uFFFD';
            outPtr += 2;
            outLeft -= 2;
            ++in;
            --inLeft;
        } else {
            break; // E2BIG cannot happen: every GBK byte gives at most one UTF-16 unit
        }
    }
    out.resize((outPtr - reinterpret_cast<char*>(out.data())) / 2);
    return out;
}

QByteArray encodeGbk(QStringView text)
{
    QStringEncoder& icu = gbkEncoder();
    if (icu.isValid())
        return icu.encode(text);
    static Converter conv("GBK", "UTF-16LE");
    std::lock_guard lock(conv.mutex);
    QByteArray out;
    out.resize(text.size() * 2 + 4);
    char* in = reinterpret_cast<char*>(const_cast<QChar*>(text.data()));
    size_t inLeft = size_t(text.size()) * 2;
    char* outPtr = out.data();
    size_t outLeft = size_t(out.size());
    iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
        size_t r = iconv(conv.cd, &in, &inLeft, &outPtr, &outLeft);
        if (r != size_t(-1))
            break;
        if (errno == EILSEQ || errno == EINVAL) {
            // Not representable in GBK: one "?" for the character.
            if (outLeft < 1)
                break;
            *outPtr++ = '?';
            --outLeft;
            const char16_t unit = *reinterpret_cast<const char16_t*>(in);
            size_t skip = QChar::isHighSurrogate(unit) && inLeft >= 4 ? 4 : 2;
            skip = std::min(skip, inLeft);
            in += skip;
            inLeft -= skip;
        } else {
            break;
        }
    }
    out.resize(outPtr - out.data());
    return out;
}

QByteArray encodeGb18030(QStringView text)
{
    QStringEncoder& icu = gb18030Encoder();
    if (icu.isValid())
        return icu.encode(text);
    static Converter conv("GB18030", "UTF-16LE");
    std::lock_guard lock(conv.mutex);
    QByteArray out;
    out.resize(text.size() * 4 + 4);
    char* in = reinterpret_cast<char*>(const_cast<QChar*>(text.data()));
    size_t inLeft = size_t(text.size()) * 2;
    char* outPtr = out.data();
    size_t outLeft = size_t(out.size());
    iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
        if (iconv(conv.cd, &in, &inLeft, &outPtr, &outLeft) != size_t(-1))
            break;
        if ((errno != EILSEQ && errno != EINVAL) || outLeft < 1)
            break;
        // Only a lone surrogate has no GB18030 form.
        *outPtr++ = '?';
        --outLeft;
        in += 2;
        inLeft -= std::min<size_t>(2, inLeft);
    }
    out.resize(outPtr - out.data());
    return out;
}

} // namespace core
