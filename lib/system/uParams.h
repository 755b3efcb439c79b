// The table of command-line parameters (name, description, handler), the matching of command
// line tokens against it, and the help table. Units register their parameters before the
// command line is read; each handler runs when its token is met, left to right. A token that
// is refused is a warning of the I/O report, and counted.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class TOutcome;

using TParamHandler = std::function<void(const std::string& value)>;

// Appends a row; spaces are removed from the name. The first of two equal names wins.
void RegisterParam(const std::string& name, const std::string& description, TParamHandler handler);
// The whole command line, program name first, split at blanks outside double quotes. A token
// that holds one of the positions in lost (characters that the code page could not hold and
// that became "?") is refused with a warning: it would name another file, or a wildcard.
void ReadCommandLine(const std::string& commandLine, const std::vector<size_t>& lost,
                     TOutcome& outcome);
// The command line as argv: every element after the first is one token.
void ReadCommandLine(int argc, const char* const* argv, TOutcome& outcome);
// argv as one line for the log, an element with a blank in double quotes. The program logs the
// line it reads (in a form that shows no password) before reading it.
std::string ArgvCommandLine(int argc, const char* const* argv);
// Matches one token and calls the handler of the first matching row, or warns. Refused tokens
// are noted in outcome.
void ParseParam(const std::string& token, TOutcome& outcome);
// The values that the tokens of argv give the parameter name, in their order, without calling
// any handler: what a parameter read after the others will have said.
std::vector<std::string> ParamValues(const std::string& name, int argc, const char* const* argv);
// The help table, shown as one Information message by the program.
std::string ParamsTable();
// Empties the table; part of shut-down.
void ReleaseParams();
