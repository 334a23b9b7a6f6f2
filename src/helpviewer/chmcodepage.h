#pragma once
// The Windows code pages help files keep their text in.

#include <QByteArray>
#include <QString>

namespace help {

// Decodes text in a Windows code page (936 GBK, 950 Big5, 65001 UTF-8, 125x, ...); unknown code
// pages are read as Latin-1.
QString decodeCodePage(const QByteArray& bytes, int codePage);

// The code page that goes with a Windows language id (0x0804 gives 936).
int codePageOfLcid(quint32 lcid);

} // namespace help
