// Conversion between character sets by name, and the charset of the process locale.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The charset of the process locale ("UTF-8" on a usual system, and for a plain-ASCII locale).
std::string LocaleCharset();
// Converts text from one charset to another. A character that the target lacks, or a byte
// sequence that is not valid in the source, becomes replacement (when not empty) and the
// conversion goes on; false only when the pair of charsets is not supported. replaced, when
// given, receives the number of units that were replaced.
bool ConvertCharset(const std::string& from, const std::string& to, std::string_view text,
                    std::string& result, std::string_view replacement,
                    size_t* replaced = nullptr);

}  // namespace platform
