#pragma once
// The room's records as the examiner takes them away: a CSV file a spreadsheet opens without
// running any field as a formula, an .xlsx workbook, and a printed sheet. The files are written
// whole or not at all.

#include "core/textfile.h"
#include "room/roommodel.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QPrinter;

namespace examiner {

// The header row and one row per record (RecordsModel::texts), quoted like the records file,
// GBK, CR LF, formula-guarded.
QByteArray recordsCsv(const QList<room::RoomRecord>& records);
core::WriteResult writeRecordsCsv(const QString& path, const QList<room::RoomRecord>& records);

// One sheet: the header row, then the records; counts stay text, as the table shows them.
core::WriteResult writeRecordsXlsx(const QString& path, const QList<room::RoomRecord>& records);

// The summary line above a table of the records, over as many pages as it takes.
void printRecords(QPrinter* printer, const QString& summary, const QList<room::RoomRecord>& records);

} // namespace examiner
