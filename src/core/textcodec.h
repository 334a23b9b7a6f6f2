#pragma once
// Text files are GBK (code page 936). Reading also accepts UTF-8, with or without a byte-order
// mark; writing is always GBK.

#include <QByteArray>
#include <QString>

namespace core {

enum class TextEncoding { Gbk, Utf8 };

// BOM first, then strict UTF-8 when the bytes hold non-ASCII and are valid UTF-8, else GBK.
TextEncoding detectEncoding(const QByteArray& bytes);

// Decodes by the detected encoding; a UTF-8 byte-order mark is dropped.
QString decodeText(const QByteArray& bytes);

QString decodeGbk(const QByteArray& bytes);

// Characters GBK cannot hold become "?".
QByteArray encodeGbk(QStringView text);

} // namespace core
