#pragma once
// Reads the comma-separated field streams of the program's text files:
//  - a field ends at a comma or at a line end (CR LF or LF);
//  - a field that begins with a double quote runs to the next double quote; the quotes are not
//    part of the value, commas and line breaks inside are, and anything between the closing
//    quote and the next comma or line end is skipped;
//  - blanks at the start of a field are skipped, and so are blanks at the end of an unquoted one;
//  - records are counted in fields, not lines.

#include <QString>
#include <QStringView>

namespace core {

class FieldReader {
public:
    explicit FieldReader(QString text);

    // True once only blanks and line ends remain (and the last field did not end at a comma).
    bool atEnd() const;

    // The next field; at the end of the text an empty field.
    QString readField();

    // Reads n fields into out. Returns false when the text ended before the n-th field: out then
    // holds only the fields read so far (fewer than n).
    bool readRecord(int n, QStringList& out);

    // The rest of the current line, line end consumed.
    QString readLine();

private:
    QString m_text;
    qsizetype m_pos = 0;
    bool m_afterComma = false;
};

} // namespace core
