#pragma once
// The candidate roster: the workbook an examiner puts into the data folder, read once into the
// sign-in window's hidden table FG. Rows 1 and 2 of the sheet are headings; every row from 3 on
// is a candidate, up to the first row whose ID code (column 3) is empty.

#include <QString>
#include <QStringList>

#include <vector>

namespace core {
class GridTable;
}

namespace startup {

extern const QString kRosterPath; // relative to the application folder
extern const QString kFgFormat;

// FG's columns: sequence number, exam access code, ID code, name, vehicle class, remarks.
enum RosterColumn { RSequence = 0, RAccessCode = 1, RIdCode = 2, RName = 3, RVehicleClass = 4, RRemarks = 5 };

// Six columns, the header row and one blank data row.
void setupFG(core::GridTable& fg);

struct RosterRows {
    bool complete = false; // read up to the first empty ID code
    std::vector<QStringList> candidates; // six cells each, in FG's column order
};
// The candidates of the workbook at path. Not complete when there is no such file or the read broke
// off; the candidates read before the break are kept.
RosterRows readRosterRows(const QString& path);

// Reads the workbook at path into FG. True when the read completed (the roster then rules the
// sign-in); false when there is no such file or the read broke off, in which case the rows read
// before the break stay in FG. FG grows to one row more than the candidates read, never shrinks.
bool readRoster(const QString& path, core::GridTable& fg);

} // namespace startup
