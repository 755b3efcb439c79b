// Conversion between character sets by name, and the charset of the process locale.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The charset of the process locale ("UTF-8" on a usual system, and for a plain-ASCII locale),
// or the ANSI code page of Windows ("CP1252").
std::string LocaleCharset();
// The charset of the program's texts where they meet the system: on Windows every name and text
// handed to the system is converted from it (LocaleCharset() until changed). POSIX hands names
// over as bytes and keeps nothing.
void SetProgramCharset(const std::string& charset);
// Converts text from one charset to another. A character that the target lacks, or a byte
// sequence that is not valid in the source, becomes replacement (when not empty) and the
// conversion goes on; false only when the pair of charsets is not supported. replaced, when
// given, receives the number of units that were replaced.
bool ConvertCharset(const std::string& from, const std::string& to, std::string_view text,
                    std::string& result, std::string_view replacement,
                    size_t* replaced = nullptr);

}  // namespace platform
