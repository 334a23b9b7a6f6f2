#pragma once
// Writes question banks in the program's own format for tests, benchmarks and staging: two
// header lines, 43 category records with chapter rows ("0100"), 1,102 question records of both
// types with pictures, explanations, confusable lists and a few bank-set "难" marks.

#include <QByteArray>
#include <QString>

namespace testsupport {

struct BankOptions {
    int questions = 1102;
    bool utf8 = false; // GBK unless asked
};

// The bank file's bytes.
QByteArray generateBank(const BankOptions& options = {});

// Question text, code etc. of generated question i (1-based), as the bank holds them.
QString generatedCode(int i);
QString generatedAnswer(int i);

// Names of the pictures the bank refers to.
QStringList generatedPictureNames();

// Makes an application folder: docdata/ with the bank, picdata/ with the pictures.
// With keepExisting an existing bank file is left alone. Returns false on a write failure.
bool makeAppFolder(const QString& folder, const BankOptions& options = {}, bool keepExisting = false);

} // namespace testsupport
