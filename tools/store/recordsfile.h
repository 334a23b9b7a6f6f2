#pragma once
// The exam records file as the store helper reads and writes it, byte for byte the file the
// program has always written: a header line, then one line per record, ten fields in double quotes
// separated by commas, GBK (GB18030 for characters GBK lacks), CR LF. The helper works on the bytes:
// no GBK or GB18030 byte sequence holds a quote, a comma, a blank or a line end except as itself,
// so fields are found and cleaned without decoding. A UTF-8 file (a hand-edited one) is converted
// to GB18030 first, as the program did when it loaded such a file and saved it again.
//
// Reading follows the program's field reader (src/core/fieldreader.h): the first line is skipped
// whatever it holds, a field that begins with a quote runs to the next quote, blanks before a field
// and after an unquoted one are dropped, records are counted in fields, and a record the file ends
// inside is dropped. Serial numbers (field 0) are given again by position on every write.

#include <string>
#include <string_view>
#include <vector>

namespace store {

constexpr int kRecordFields = 10;

using Record = std::vector<std::string>; // kRecordFields fields, as the file holds them once cleaned

// The header line the program writes, without its CR LF.
const std::string& recordsHeader();

// A field as the file keeps it: a double quote becomes "＂", a line break (CR, LF or CR LF) a
// space; everything else stays.
std::string cleanField(std::string_view field);

// The records of a file's bytes, each field cleaned. False when the bytes are UTF-8 that could not
// be converted (the records are then not touched).
bool parseRecords(std::string_view bytes, std::vector<Record>* records);

// The whole file: header and records, serials 1, 2, 3 …
std::string recordsBytes(const std::vector<Record>& records);

// Removes, for each wanted record (fields 1 to 9, cleaned), the first record of the file with
// those fields that no earlier wanted record took. Returns how many were removed.
int removeRecords(std::vector<Record>& records, const std::vector<Record>& wanted);

} // namespace store
