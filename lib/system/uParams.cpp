/*
 * Keeps a process-wide table of named parameters with their descriptions and handlers, and turns
 * command-line tokens into handler calls. RegisterParam appends rows. ReadCommandLine splits a raw
 * line or walks argv and hands each usable token to ParseParam. ParseParam strips one '-' or '/'
 * prefix, finds the first row whose name begins the token, and calls that row's handler with the
 * rest of the token. Unprefixed tokens that match no row may fall to the rows registered as
 * "--file" or "--number". ParamValues reads values ahead without calling handlers, and
 * ReleaseParams frees the table and resets both default indexes.
 */
#include "system/uParams.h"

#include <cstdint>
#include <exception>
#include <vector>

#include "diag/uLog.h"
#include "diag/uOutcome.h"
#include "files/uFiles.h"
#include "files/uIOReport.h"
#include "platform/File.h"
#include "text/uStrings.h"

namespace {

// Three parallel arrays in order of registration, held on the heap from the first
// registration to shut-down.
struct TParamTable {
  std::vector<std::string> Names;
  std::vector<std::string> Descriptions;
  std::vector<TParamHandler> Handlers;
};
// Null until the first Table() call. After ReleaseParams deletes it, the next call builds a fresh,
// empty table.
TParamTable* paramTable = nullptr;
// These are the row indexes of the rows named "--file" and "--number", or -1 when that row is not
// registered. ParseParam uses them only for tokens without a prefix.
int32_t FileParamIndex = -1;
int32_t NumberParamIndex = -1;

TParamTable& Table() {
  if (paramTable == nullptr) paramTable = new TParamTable;
  return *paramTable;
}

bool IsPrefix(char c) {
  return c == '-' || c == '/';
}

// An error of a handler ends that parameter only: it is logged and the next token is parsed.
void CallHandler(size_t index, const std::string& value) {
  try {
    Table().Handlers[index](value);
  } catch (const std::exception& e) {
    MainLogAdd(e.what(), mlFatalError);
  } catch (...) {
    MainLogAdd(std::string("Unknown error in the handler of ") + Table().Names[index],
               mlFatalError);
  }
}

// The first row whose name begins token (without its prefix), and the value after the name;
// -1 when none does.
int64_t FindRow(const std::string& token, std::string& value) {
  // Matching ignores case, but the value is cut from the original token, so it keeps its case:
  // "output=D:\x" gives "D:\x". Rows are tried in registration order, so an earlier name that
  // begins a later one (say "Out" before "Output") takes the later one's tokens.
  const std::string upper = UpperCase(token);
  for (size_t i = 0; i < Table().Names.size(); ++i) {
    if (!StartsWith(UpperCase(Table().Names[i]), upper)) continue;
    // Only one '=' is dropped, so "Output==x" gives "=x". The '=' is also optional: "OutputD:\x"
    // gives "D:\x".
    value = token.substr(Table().Names[i].size());
    if (!value.empty() && value[0] == '=') value.erase(0, 1);
    RemoveQuotes(value);
    return static_cast<int64_t>(i);
  }
  return -1;
}

bool MatchRow(const std::string& token) {
  std::string value;
  const int64_t row = FindRow(token, value);
  if (row < 0) return false;
  CallHandler(static_cast<size_t>(row), value);
  return true;
}

// A token of the command line and whether characters of it were lost in the code page.
struct TToken {
  std::string Text;
  bool Lossy = false;
};

void WarnAndCount(const std::string& message, const std::string& argument, TOutcome& outcome) {
  IOReport().Warning(message, {argument});
  outcome.Note(TRunEvent::ParameterUnknown);
}

void AddToken(std::vector<TToken>& tokens, TToken& token) {
  tokens.push_back(token);
  token = TToken();
}

}  // namespace

void RegisterParam(const std::string& name, const std::string& description, TParamHandler handler) {
  // The index is taken before the push, so it is the row the name lands in. The special names are
  // compared before spaces are removed.
  const auto index = static_cast<int32_t>(Table().Names.size());
  if (name == "--file")
    FileParamIndex = index;
  else if (name == "--number")
    NumberParamIndex = index;
  Table().Names.push_back(WithoutChar(name, ' '));
  Table().Descriptions.push_back(description);
  Table().Handlers.push_back(std::move(handler));
}

void ReadCommandLine(const std::string& commandLine, const std::vector<size_t>& lost,
                     TOutcome& outcome) {
  std::vector<TToken> tokens;
  TToken token;
  bool quoted = false;
  size_t nextLost = 0;
  // A quote character toggles quoting but stays in the token text; ParseParam removes it later.
  // Two blanks in a row push an empty token, which the length check below skips.
  for (size_t i = 0; i < commandLine.size(); ++i) {
    const char c = commandLine[i];
    if (c == '"') quoted = !quoted;
    if (c == ' ' && !quoted) {
      AddToken(tokens, token);
      continue;
    }
    while (nextLost < lost.size() && lost[nextLost] < i) ++nextLost;
    if (nextLost < lost.size() && lost[nextLost] == i) token.Lossy = true;
    token.Text += c;
    // The last token has no blank after it, so it is pushed here. A trailing blank would already
    // have pushed it.
    if (i + 1 == commandLine.size()) AddToken(tokens, token);
  }
  // Starts at 1 to skip the program name. Tokens of one character, such as a lone "x", are dropped
  // without a warning.
  for (size_t i = 1; i < tokens.size(); ++i) {
    if (tokens[i].Text.size() < 2) continue;
    if (tokens[i].Lossy) {
      IOReport().Warning(
          "Command line parameter %1 holds characters that the system's code page cannot "
          "hold and is not used.",
          {tokens[i].Text});
      outcome.Note(TRunEvent::ParameterLossy);
      continue;
    }
    ParseParam(tokens[i].Text, outcome);
  }
}

std::string ArgvCommandLine(int argc, const char* const* argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i > 0) line += ' ';
    // Example: {"p", "a b"} gives p "a b".
    line += arg.find(' ') != std::string::npos ? "\"" + arg + "\"" : arg;
  }
  return line;
}

void ReadCommandLine(int argc, const char* const* argv, TOutcome& outcome) {
  // This overload has no lossy check. Element 0 is the program name, and one-character elements
  // are skipped.
  for (int i = 1; i < argc; ++i) {
    const std::string token = argv[i];
    if (token.size() >= 2) ParseParam(token, outcome);
  }
}

void ParseParam(const std::string& token, TOutcome& outcome) {
  std::string text = Unquoted(token);
  if (text.empty()) return;
  // The defaults apply only to tokens without a prefix, and only when their rows are registered.
  bool fileDefault = FileParamIndex != -1;
  bool numberDefault = NumberParamIndex != -1;
  if (IsPrefix(text[0])) {
    text.erase(0, 1);
    // A bare prefix such as "-" is ignored without a warning.
    if (text.empty()) return;
    fileDefault = numberDefault = false;
  }
  if (MatchRow(text)) return;
  // When the file default is registered it takes every unmatched unprefixed token. So the number
  // default is reached only when no "--file" row exists.
  if (fileDefault) {
    // The existence check uses the completed path, but the handler gets the token as written. The
    // warning shows the completed path.
    const std::string path = CompletePath(text);
    if (platform::PathExists(path))
      CallHandler(static_cast<size_t>(FileParamIndex), text);
    else
      WarnAndCount("Command line file %1 not found.", path, outcome);
  } else if (numberDefault && text[0] >= '0' && text[0] <= '9') {
    // Only tokens starting with a digit get here, and the whole text (e.g. "42" or "4x") is the
    // handler's value.
    CallHandler(static_cast<size_t>(NumberParamIndex), text);
  } else {
    // A mistyped parameter (-Out= for -Output=) changes what the run does: not a fine run.
    WarnAndCount("Illegal %1 command line parameter.", text, outcome);
  }
}

std::vector<std::string> ParamValues(const std::string& name, int argc,
                                     const char* const* argv) {
  std::vector<std::string> values;
  for (int i = 1; i < argc; ++i) {
    // Unlike ParseParam, no default rows apply here. A row counts only when its stored name equals
    // name exactly, so "Hide" matches and "hide" does not.
    std::string text = Unquoted(argv[i]);
    if (text.size() < 2) continue;
    if (IsPrefix(text[0])) text.erase(0, 1);
    std::string value;
    const int64_t row = FindRow(text, value);
    // FindRow returns the first row that begins the token, so "-Output=-Hide" belongs to Output
    // and adds nothing for Hide.
    if (row >= 0 && Table().Names[static_cast<size_t>(row)] == name) values.push_back(value);
  }
  return values;
}

std::string ParamsTable() {
  // The table is a header, 78 dashes, then one row per registration in order, and ends with "."
  // without a newline.
  std::string text = "Parameter\tDescription\n" + std::string(78, '-') + "\n";
  for (size_t i = 0; i < Table().Names.size(); ++i) {
    text += Table().Names[i] + "\t\t" + Table().Descriptions[i] + "\n";
  }
  return text + ".";
}

void ReleaseParams() {
  delete paramTable;
  paramTable = nullptr;
  FileParamIndex = NumberParamIndex = -1;
}
