#pragma once
// Text as bytes for the store helper: which files are UTF-8 (the program's own rule, see
// src/core/textcodec.h), conversions between UTF-8 and GB18030 through the C library's iconv, and
// the trimming of codes the sign-in has always applied.

#include <string>
#include <string_view>

namespace store {

// A byte-order mark, or valid UTF-8 holding at least one non-ASCII character.
bool isUtf8Text(std::string_view bytes);

// False when the input is not valid in its encoding.
bool utf8ToGb18030(std::string_view utf8, std::string* out);
bool gb18030ToUtf8(std::string_view gb, std::string* out);

// The text of a file's bytes in UTF-8: UTF-8 as it is (a byte-order mark dropped), anything else
// read as GB18030. False when it is neither.
bool fileTextToUtf8(std::string_view bytes, std::string* out);

// Leading and trailing ASCII spaces removed; tabs and ideographic spaces stay.
std::string_view trimSpaces(std::string_view text);

} // namespace store
