#pragma once
// Writes small Office Open XML workbooks for the roster tests, the benchmarks and the sample
// roster the build ships: one sheet, shared strings for text cells, plain numbers for number cells.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <vector>

namespace xlsxwriter {

// A cell starting with '#' is written as a number cell (the rest is its value); an empty text
// leaves the cell out.
using XlsxRows = std::vector<QStringList>;

// The worksheet part; damageAtRow > 0 puts raw junk bytes in place of that row's markup.
inline QByteArray xlsxSheetXml(const XlsxRows& rows, QStringList& strings, int damageAtRow = 0)
{
    QHash<QString, int> index;
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    for (size_t r = 0; r < rows.size(); ++r) {
        const int rowNumber = int(r) + 1;
        if (rowNumber == damageAtRow) {
            xml += QByteArray("<row r=\"") + QByteArray::number(rowNumber) + "\"><c r=\"A";
            xml += QByteArray("\x00\xff\xfe<<\x01\x02", 7);
            continue;
        }
        xml += "<row r=\"" + QByteArray::number(rowNumber) + "\">";
        for (int c = 0; c < rows[r].size(); ++c) {
            const QString& text = rows[r].at(c);
            if (text.isEmpty())
                continue;
            const QByteArray ref = QByteArray(1, char('A' + c)) + QByteArray::number(rowNumber);
            if (text.startsWith(u'#')) {
                xml += "<c r=\"" + ref + "\"><v>" + text.mid(1).toUtf8() + "</v></c>";
            } else {
                int i = index.value(text, -1);
                if (i < 0) {
                    i = int(strings.size());
                    index.insert(text, i);
                    strings.append(text);
                }
                xml += "<c r=\"" + ref + "\" t=\"s\"><v>" + QByteArray::number(i) + "</v></c>";
            }
        }
        xml += "</row>";
    }
    xml += "</sheetData></worksheet>";
    return xml;
}

// A workbook package around a sheet part and its shared strings part. method 0 stores the parts
// uncompressed; level is zlib's.
inline bool writeXlsxPackage(const QString& path, const QByteArray& shared, const QByteArray& sheet,
                             int method = Z_DEFLATED, int level = Z_DEFAULT_COMPRESSION)
{
    const QList<QPair<QString, QByteArray>> parts = {
        {QStringLiteral("[Content_Types].xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
        {QStringLiteral("_rels/.rels"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"xl/workbook.xml\"/></Relationships>"},
        {QStringLiteral("xl/workbook.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
         "<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
         "</Relationships>"},
        {QStringLiteral("xl/sharedStrings.xml"), shared},
        {QStringLiteral("xl/worksheets/sheet1.xml"), sheet},
    };
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const auto& [name, bytes] : parts) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, method, level))
            return false;
        file.write(bytes);
        file.close();
    }
    zip.close();
    return zip.getZipError() == 0;
}

inline bool writeXlsx(const QString& path, const XlsxRows& rows, int damageAtRow = 0)
{
    QStringList strings;
    const QByteArray sheet = xlsxSheetXml(rows, strings, damageAtRow);
    QByteArray shared = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    for (const QString& s : strings)
        shared += "<si><t>" + s.toHtmlEscaped().toUtf8() + "</t></si>";
    shared += "</sst>";
    // The damaged sheet is stored uncompressed, so the junk reaches the reader as it is.
    return writeXlsxPackage(path, shared, sheet, damageAtRow > 0 ? 0 : Z_DEFLATED);
}

// A roster of n candidates: two heading rows, then sequence number, access code, ID code, name,
// vehicle class and remarks.
inline XlsxRows rosterRows(int n)
{
    XlsxRows rows;
    rows.push_back({QStringLiteral("Tolvane备考档案")});
    rows.push_back({QStringLiteral("序号"), QStringLiteral("考试激活码"), QStringLiteral("身份识别代码"),
                    QStringLiteral("姓名"), QStringLiteral("车型"), QStringLiteral("备注")});
    for (int i = 1; i <= n; ++i)
        rows.push_back({QStringLiteral("#%1").arg(i), QStringLiteral("#%1").arg(100000 + i),
                        QStringLiteral("1101011990%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("考生%1").arg(i),
                        QStringLiteral("c1车型"), QString()});
    return rows;
}

} // namespace xlsxwriter
