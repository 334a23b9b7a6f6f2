#include "roster.h"

#include "core/gridtable.h"
#include "workbook.h"

#include <QFileInfo>

#include <vector>

namespace startup {

const QString kRosterPath = QStringLiteral("\\docdata\\Tolvane备考档案.XLS");
const QString kFgFormat = QStringLiteral("序号|考试激活码|身份识别代码|姓名    |车型  |备注");

void setupFG(core::GridTable& fg)
{
    fg.setCols(6);
    fg.setRows(2);
    fg.setFormatString(kFgFormat);
}

RosterRows readRosterRows(const QString& path)
{
    RosterRows out;
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return out;
    const SheetCells sheet = readWorkbook(path, 6);
    if (!sheet.opened)
        return out;
    for (int row = 3;; ++row) {
        QString id;
        if (!sheet.cell(row, 3, &id))
            break;
        if (id.isEmpty()) {
            out.complete = true;
            break;
        }
        QStringList cells(6);
        bool ok = true;
        for (int col : {1, 2, 4, 5, 6})
            ok = ok && sheet.cell(row, col, &cells[col - 1]);
        if (!ok)
            break;
        cells[RIdCode] = id;
        cells[RVehicleClass] = cells[RVehicleClass].toUpper();
        out.candidates.push_back(std::move(cells));
    }
    return out;
}

bool readRoster(const QString& path, core::GridTable& fg)
{
    // Collect first and fill FG once: the table then changes size a single time.
    const RosterRows roster = readRosterRows(path);
    const int count = int(roster.candidates.size());
    if (count + 1 > fg.rows())
        fg.setRows(count + 1);
    for (int k = 0; k < count; ++k)
        fg.setRowTexts(k + 1, 0, roster.candidates[size_t(k)]);
    return roster.complete;
}

} // namespace startup
