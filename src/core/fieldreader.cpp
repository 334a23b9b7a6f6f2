#include "fieldreader.h"

#include <QStringList>

namespace core {

namespace {
inline bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}
} // namespace

FieldReader::FieldReader(QString text)
    : m_text(std::move(text))
{
}

bool FieldReader::atEnd() const
{
    if (m_afterComma)
        return false; // a comma promises one more field, even an empty one at the very end
    const qsizetype n = m_text.size();
    const QChar* d = m_text.constData();
    for (qsizetype i = m_pos; i < n; ++i) {
        const QChar c = d[i];
        if (!isBlank(c) && c != u'\r' && c != u'\n')
            return false;
    }
    return true;
}

QString FieldReader::readField()
{
    const qsizetype n = m_text.size();
    const QChar* d = m_text.constData();
    qsizetype i = m_pos;
    while (i < n && isBlank(d[i]))
        ++i;

    QString value;
    if (i < n && d[i] == u'"') {
        const qsizetype start = ++i;
        while (i < n && d[i] != u'"')
            ++i;
        value = m_text.mid(start, i - start);
        if (i < n)
            ++i; // closing quote
        while (i < n && d[i] != u',' && d[i] != u'\r' && d[i] != u'\n')
            ++i;
    } else {
        const qsizetype start = i;
        while (i < n && d[i] != u',' && d[i] != u'\r' && d[i] != u'\n')
            ++i;
        qsizetype end = i;
        while (end > start && isBlank(d[end - 1]))
            --end;
        value = m_text.mid(start, end - start);
    }

    m_afterComma = false;
    if (i < n) {
        if (d[i] == u',') {
            ++i;
            m_afterComma = true;
        } else if (d[i] == u'\r') {
            ++i;
            if (i < n && d[i] == u'\n')
                ++i;
        } else if (d[i] == u'\n') {
            ++i;
        }
    }
    m_pos = i;
    return value;
}

bool FieldReader::readRecord(int n, QStringList& out)
{
    out.clear();
    out.reserve(n);
    for (int k = 0; k < n; ++k) {
        if (atEnd()) {
            // What was read stays; the caller decides what a partial record means.
            return false;
        }
        out.append(readField());
    }
    return true;
}

QString FieldReader::readLine()
{
    const qsizetype n = m_text.size();
    const QChar* d = m_text.constData();
    qsizetype i = m_pos;
    while (i < n && d[i] != u'\r' && d[i] != u'\n')
        ++i;
    QString line = m_text.mid(m_pos, i - m_pos);
    if (i < n && d[i] == u'\r')
        ++i;
    if (i < n && d[i] == u'\n')
        ++i;
    m_pos = i;
    m_afterComma = false;
    return line;
}

} // namespace core
