/*
 * Reads and writes the records file as the program keeps it: a header line, then rows of quoted,
 * comma-separated fields in GB18030, each line ended by CR LF. parseRecords converts a UTF-8 file
 * to GB18030 first, skips the header line and reads fields through FieldBytes, dropping a record
 * cut short at the end. recordsBytes writes records back with the serial renumbered from 1, and
 * removeRecords takes out records whose fields after the serial match. cleanField runs on every
 * field read, so no quote or line break reaches a written file.
 */
#include "recordsfile.h"

#include "textbytes.h"

#include <cstddef>

namespace store {

namespace {

// The program's column headers (exam/records.cpp), as it writes them.
constexpr std::string_view kHeaderUtf8 =
    "\"序号\",\"日期及时间          \",\"身份识别代码       \",\"姓名    \",\"类型    \",\"成绩　\","
    "\"做对题数\",\"完成题数\",\"总计题数\",\"所用时间\"";

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The program's field reader on bytes.
class FieldBytes {
public:
    explicit FieldBytes(std::string_view text) : m_text(text) {}

    bool atEnd() const
    {
        // After a comma another field follows even if nothing is left, so for "a," atEnd stays
        // false until field() has returned the empty last value.
        if (m_afterComma)
            return false;
        for (std::size_t i = m_pos; i < m_text.size(); ++i) {
            const char c = m_text[i];
            if (!isBlank(c) && c != '\r' && c != '\n')
                return false;
        }
        return true;
    }

    std::string_view field()
    {
        const std::size_t n = m_text.size();
        std::size_t i = m_pos;
        while (i < n && isBlank(m_text[i]))
            ++i;
        std::string_view value;
        // A quoted value ends at the next quote, with no doubling of quotes; whatever lies between
        // it and the next comma or line end is skipped, so "ab"x, gives ab.
        if (i < n && m_text[i] == '"') {
            const std::size_t start = ++i;
            while (i < n && m_text[i] != '"')
                ++i;
            value = m_text.substr(start, i - start);
            if (i < n)
                ++i;
            while (i < n && m_text[i] != ',' && m_text[i] != '\r' && m_text[i] != '\n')
                ++i;
        } else {
            const std::size_t start = i;
            while (i < n && m_text[i] != ',' && m_text[i] != '\r' && m_text[i] != '\n')
                ++i;
            std::size_t end = i;
            // Unquoted values lose trailing blanks as well as the leading ones skipped above.
            while (end > start && isBlank(m_text[end - 1]))
                --end;
            value = m_text.substr(start, end - start);
        }
        m_afterComma = false;
        if (i < n) {
            if (m_text[i] == ',') {
                ++i;
                m_afterComma = true;
            } else if (m_text[i] == '\r') {
                ++i;
                if (i < n && m_text[i] == '\n')
                    ++i;
            } else if (m_text[i] == '\n') {
                ++i;
            }
        }
        m_pos = i;
        return value;
    }

    void skipLine()
    {
        const std::size_t n = m_text.size();
        std::size_t i = m_pos;
        while (i < n && m_text[i] != '\r' && m_text[i] != '\n')
            ++i;
        if (i < n && m_text[i] == '\r')
            ++i;
        if (i < n && m_text[i] == '\n')
            ++i;
        m_pos = i;
        m_afterComma = false;
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
    bool m_afterComma = false;
};

} // namespace

const std::string& recordsHeader()
{
    // Built once, on the first call, by converting the UTF-8 headers to the file's encoding.
    static const std::string header = [] {
        std::string out;
        utf8ToGb18030(kHeaderUtf8, &out);
        return out;
    }();
    return header;
}

std::string cleanField(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '"') {
            // A plain quote inside a field would end the quoted value early on the next read.
            out += "\xA3\xA2"; // ＂
        } else if (c == '\r') {
            // CR LF becomes one space, so a field can never split a row.
            out += ' ';
            if (i + 1 < field.size() && field[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

bool parseRecords(std::string_view bytes, std::vector<Record>* records)
{
    records->clear();
    std::string converted;
    if (isUtf8Text(bytes)) {
        // A UTF-8 byte-order mark is dropped before conversion.
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
            bytes.remove_prefix(3);
        if (!utf8ToGb18030(bytes, &converted))
            return false;
        bytes = converted;
    }
    FieldBytes reader(bytes);
    reader.skipLine();
    while (!reader.atEnd()) {
        Record record;
        record.reserve(kRecordFields);
        bool whole = true;
        for (int k = 0; k < kRecordFields; ++k) {
            if (reader.atEnd()) {
                whole = false;
                break;
            }
            record.push_back(cleanField(reader.field()));
        }
        if (!whole)
            break; // the file ends inside this record: it is dropped
        records->push_back(std::move(record));
    }
    return true;
}

std::string recordsBytes(const std::vector<Record>& records)
{
    std::string out;
    // The reservation counts two quotes and a comma per field and CR LF per row; field 0 is
    // counted at its old size, not the new serial's.
    std::size_t size = recordsHeader().size() + 2;
    for (const Record& r : records) {
        for (const std::string& f : r)
            size += f.size() + 3;
        size += 2;
    }
    out.reserve(size);
    out += recordsHeader();
    out += "\r\n";
    // Field 0 of each record is replaced by its position: after deleting row 2 of 3, the old third
    // row is written with serial 2.
    std::size_t serial = 0;
    for (const Record& r : records) {
        ++serial;
        out += '"';
        out += std::to_string(serial);
        out += '"';
        for (std::size_t k = 1; k < r.size(); ++k) {
            out += ",\"";
            out += r[k];
            out += '"';
        }
        out += "\r\n";
    }
    return out;
}

int removeRecords(std::vector<Record>& records, const std::vector<Record>& wanted)
{
    std::vector<bool> gone(records.size(), false);
    int removed = 0;
    // Each wanted entry removes at most one record, the first not yet removed whose fields 1
    // onward equal it, so two identical entries remove two identical records.
    for (const Record& w : wanted) {
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (gone[i])
                continue;
            const Record& r = records[i];
            bool same = w.size() + 1 == r.size();
            for (std::size_t k = 0; same && k < w.size(); ++k)
                same = w[k] == r[k + 1];
            if (same) {
                gone[i] = true;
                ++removed;
                break;
            }
        }
    }
    // With nothing removed, records is left as it was.
    if (removed > 0) {
        std::vector<Record> kept;
        kept.reserve(records.size() - std::size_t(removed));
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (!gone[i])
                kept.push_back(std::move(records[i]));
        }
        records = std::move(kept);
    }
    return removed;
}

} // namespace store
