// Control characters written as backslash sequences, so a message fills exactly one field of
// one log line.
#pragma once

#include <string>
#include <string_view>

std::string EscapeText(std::string_view text);
