#pragma once
// The number rules every table and file uses: texts become numbers by their leading numeric
// part ("0012" is 12, "abc" is 0), fractions become whole numbers halves-to-even, and numbers
// become texts in plain decimal.

#include <QString>

namespace core {

// Leading numeric part of a text: leading blanks skipped, an optional sign, digits, an optional
// fraction and exponent. A text without one gives 0.
double leadingNumber(QStringView text);

// Rounds to the nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
long long roundHalfEven(double value);

// Plain decimal text of a number: no padding, no leading blank, shortest form of a fraction.
QString numberText(long long value);
QString numberText(double value);
// Single precision, in the shortest text that reads back as the same float (93.8, not 93.80000305).
QString numberText(float value);

} // namespace core
