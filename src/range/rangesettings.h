#pragma once
// The range settings file "docdata\Tolvane考试范围设置.dat": every category's selection mark and
// question count, and every question's difficult column and selection mark, one line each, matched
// to the tables by position. Read once at start-up, written whole by the range window's OK.

#include "core/textfile.h"

#include <QByteArray>
#include <QString>

namespace core {
class QuestionBank;
}

namespace range {

// Relative to the application folder.
extern const QString kRangeSettingsPath;

// Restores the marks from the file's bytes and sets the selected count. Lines apply to rows in
// the order they come; a bank "难" or confusable list in column 8 is never replaced.
void applyRangeSettings(core::QuestionBank& bank, const QByteArray& bytes);
// No file: every question selected.
void selectEverything(core::QuestionBank& bank);

// The whole file from the tables: GB18030 (GBK for every character GBK has), CR LF.
QByteArray rangeSettingsBytes(const core::QuestionBank& bank);

struct RangeRead {
    bool ok = true;
    QString warning; // what the user is told when the file could not be read, else empty
};
// Reads the file, through the store helper, into the bank (no file: first run, every question
// selected; an unreadable file is treated alike, and the warning says so). The range window's
// readsets tells the user.
RangeRead readRangeSettings(core::QuestionBank& bank);

struct RangeSave {
    bool ok = false;
    // The store helper of an installation keeps the shared settings for the administrator: without
    // the code (study mode) the settings hold for this run only.
    bool denied = false;
    QString error; // Chinese, when neither
    QString warning; // what the user is told of that failure, else empty
};
// writesets: the file through the store helper, atomically. The range window tells the user of a
// failure and, once a run, of a refusal.
RangeSave writesets(const core::QuestionBank& bank);

// What the user is told, once a run, when the settings could not be stored for want of the code.
extern const QString kRangeKeptForThisRun;

} // namespace range
