// Fuzz target: script lines are the user's text, and their arguments become archiver words.
// Lines run through the interpreter (without Use, Pack, Copy and the numeric commands, which
// start programs, reach servers or belong to the evaluator's own target), then:
// - the archiver's splitting of the built command line gives exactly the intended words in
//   order, and no word from an Include argument or the archive name is a switch or list file;
// - the password, whatever separates it from its command word and whether written in the line,
//   in a named value or in an FTP address, shows in no logged line, no message, no masked form
//   of a line and not in the logged command line; its span in a masked line is the mask.
//
// The input is lines; the first byte of each tells its kind (byte % 9):
//   0 a script line as it stands;   1 a named value NAME=VALUE;
//   2 the secret named value QvPw: its text with the password marker at the first "|";
//   3 a Password line: a control byte (blanks before the word, letter case, separator), then the
//     password (the marker at the first "|"; with control bit 7 a reference to QvPw there);
//   4 a Copy, Include or Use line naming ftp://user:password@rest (control byte, then
//     user|password|rest);
//   5, 6, 7 Include, Exclude, Listexclude with the rest as argument;
//   8 the script's name and backup folder (name|folder).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "diag/uLog.h"
#include "files/uCharset.h"
#include "files/uFiles.h"
#include "net/uURL.h"
#include "system/uExtProcess.h"
#include "text/uStrings.h"
#include "uArchiver.h"
#include "uMasking.h"
#include "uPack.h"
#include "uRunContext.h"

namespace {

constexpr const char* kMarker = "Qx7vSecretKz";
constexpr const char* kSecretName = "QvPw";

// The main log, kept in memory: every logged line and every message (which is logged too).
class CapturingLog : public TLog {
 public:
  explicit CapturingLog(const std::string& fileName) : TLog(fileName, mlConfirmation, true) {}
  void Add(const std::string& line, TMessageLevel) override { Text += line + "\n"; }
  void AddTimed(platform::TDateTime, const std::string& line, TMessageLevel) override {
    Text += line + "\n";
  }
  std::string Text;
};

CapturingLog* capture = nullptr;
TRunContext* run = nullptr;

class Script : public TConfigurationFile {
 public:
  using TConfigurationFile::TConfigurationFile;
  void Feed(const std::string& line) { ParseLine(line); }
};

bool Shows(const std::string& text, const std::string& secret) {
  return LowerCase(text).find(LowerCase(secret)) != std::string::npos;
}

std::string Without(std::string text, const std::string& characters) {
  std::string result;
  for (char c : text) {
    if (characters.find(c) == std::string::npos) result += c;
  }
  return result;
}

// The text before and after the first "|" (all of it before when there is none).
std::pair<std::string, std::string> Halves(const std::string& text) {
  const size_t bar = text.find('|');
  if (bar == std::string::npos) return {text, ""};
  return {text.substr(0, bar), text.substr(bar + 1)};
}

const char* const kLeads[] = {"", " ", "\t", " \t"};
const char* const kSeparators[] = {" ", "\t", "=", "", "  ", " =", "\t ", "= "};

std::string InCase(const std::string& word, int variant) {
  switch (variant) {
    case 0: return word;
    case 1: return LowerCase(word);
    case 2: return UpperCase(word);
    default: {
      std::string mixed = word;
      for (size_t i = 0; i < mixed.size(); i += 2) mixed[i] = UpperCase(mixed.substr(i, 1))[0];
      return mixed;
    }
  }
}

struct TPasswordLine {
  std::string Line;
  size_t ArgumentStart;  // where a masked line puts the mask
};

TPasswordLine MakePasswordLine(uint8_t control, const std::string& rest) {
  const std::string lead = kLeads[control & 3];
  const std::string separator = kSeparators[(control >> 4) & 7];
  auto [before, after] = Halves(rest);
  const std::string secret =
      (control & 0x80) != 0 ? "%" + std::string(kSecretName) + "%" : std::string(kMarker);
  // No reference may enclose the marker: a reference written in the line is named in a warning.
  if ((control & 0x80) == 0) before = Without(before, "%");
  const std::string word = InCase("Password", (control >> 2) & 3);
  const std::string line = lead + word + separator + before + secret + after;
  // One blank, tab or "=" after the word separates it from the password, whichever stands there.
  const size_t wordEnd = lead.size() + word.size();
  return {line, wordEnd + (std::string(" \t=").find(line[wordEnd]) != std::string::npos ? 1 : 0)};
}

// A line whose argument is an FTP address: Copy, or an Include or Use that names one.
std::string MakeAddressLine(uint8_t control, const std::string& rest) {
  static const char* const words[] = {"Copy", "copy", "Include", "Use"};
  auto [user, more] = Halves(rest);
  auto [password, tail] = Halves(more);
  // A "/" ends the user information: a password cannot hold one.
  return std::string(kLeads[control & 3]) + words[(control >> 2) & 3] +
         kSeparators[(control >> 4) & 7] + ((control & 0x80) != 0 ? "ftps://" : "ftp://") +
         Without(user, "/") + ":" + Without(password, "/") + kMarker + "@" + tail;
}

// The command word as the interpreter splits it: up to the first blank or tab.
std::string WordOf(const std::string& line) { return line.substr(0, line.find_first_of(" \t")); }

std::string ArgumentOf(const std::string& line) {
  const size_t separator = line.find_first_of(" \t");
  return separator == std::string::npos ? "" : line.substr(separator + 1);
}

std::string Substituted(const std::string& argument) {
  return ReplaceEnv(ReplaceEnv(argument, run->Options.EnvironmentPairs));
}

void CheckShownWord(const std::string& line) {
  const std::string upper = UpperCase(WordOf(line));
  std::string shown = ShownCommandWord(upper);
  const std::string ellipsis = Utf8ToAnsi("\xE2\x80\xA6");
  if (shown.size() >= ellipsis.size() &&
      shown.compare(shown.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0) {
    shown.resize(shown.size() - ellipsis.size());
  }
  if (upper.compare(0, shown.size(), shown) != 0) std::abort();
  for (char c : shown) {
    if (c < 'A' || c > 'Z') std::abort();
  }
  if (upper.starts_with("PASSWORD") && shown.size() > 8) std::abort();
}

bool NoSwitch(const std::string& word) {
  return word.empty() || (word[0] != '-' && word[0] != '@');
}

// The word the archiver gets for a name: the name itself, or "./name" where it would be a switch.
bool SameFile(const std::string& word, const std::string& name) {
  return word == name || word == "./" + name;
}

void CheckPackCommand(const Script& script, const std::vector<std::string>& includes,
                      const std::vector<std::string>& excludes, bool secretsChecked) {
  if (script.PasswordUnusable || !FitsArchiverWord(script.ArchiveFileName)) return;  // refused
  if (script.Includes.size() != includes.size() || script.Excludes.size() != excludes.size()) {
    std::abort();  // an argument was lost, or one the interpreter refuses was kept
  }
  const TPackCommand command =
      BuildPackCommand(run->ArchiverPath, script.Compression, script.Password,
                       NotASwitch(script.ArchiveFileName), script.Includes, script.Excludes);
  const TArrayOfString words = SplitArchiverCommandLine(command.CommandLine);
  const bool withPassword = !command.StandardInput.empty();
  TArrayOfString expected = {run->ArchiverPath, "-mmt=off", "a", "-t7z", "-sae", "-mx=3", "-r", "-mhe=on"};
  if (withPassword) {
    // The archiver reads the password, and writes its output, in UTF-8.
    expected.push_back("-sccUTF-8");
    expected.push_back("-p");
  }
  if (command.OutputInUtf8 != withPassword) std::abort();
  size_t next = expected.size();
  if (words.size() != next + 1 + includes.size() + excludes.size()) std::abort();
  for (size_t i = 0; i < next; ++i) {
    if (words[i] != expected[i]) std::abort();
  }
  if (!SameFile(words[next], script.ArchiveFileName) || !NoSwitch(words[next])) std::abort();
  ++next;
  for (const std::string& include : includes) {
    // A plain name goes in the include switch that turns recursion off, a pattern as a word.
    const std::string plainSwitch = "-ir-!";
    const std::string& word = words[next];
    if (word.starts_with(plainSwitch) && IncludeWord(include).starts_with(plainSwitch)) {
      if (!SameFile(word.substr(plainSwitch.size()), include)) std::abort();
    } else if (!SameFile(word, include) || !NoSwitch(word)) {
      std::abort();
    }
    ++next;
  }
  for (const std::string& exclude : excludes) {
    if (words[next++] != exclude) std::abort();
  }
  if (withPassword) {
    const std::string password = AnsiToUtf8(Unquoted(script.Password));
    if (command.StandardInput != password + "\n" + password + "\n") std::abort();
  }
  // An Include may name an address: the archiver gets it as written, the log never.
  if (secretsChecked && Shows(MaskURLPasswords(command.CommandLine, kPasswordMask), kMarker)) {
    std::abort();
  }
  // The password goes to the archiver's standard input only.
  bool addressIncluded = false;
  for (const std::string& include : includes) addressIncluded |= Shows(include, kMarker);
  if (secretsChecked && !addressIncluded && Shows(command.CommandLine, kMarker)) std::abort();
}

// What the input's lines set before the script runs: named values, the script's name and its
// backup folder, and whether the secret can be told apart from what the user chose to show.
struct TRunSettings {
  std::string ScriptName = "weekly.txt";
  std::string BackupFolder = "/backup/2024-03-05_14_07_09/";
  bool SecretsChecked = true;
};

uint8_t KindOf(const std::string& item) { return static_cast<uint8_t>(item[0]) % 9; }

TRunSettings Prepare(const std::vector<std::string>& items) {
  TRunSettings settings;
  run->Options.EnvironmentPairs.clear();
  for (const std::string& item : items) {
    const std::string rest = item.substr(1);
    switch (KindOf(item)) {
      case 1: {
        const size_t eq = rest.find('=');
        run->Options.EnvironmentPairs.push_back(
            {rest.substr(0, eq), eq == std::string::npos ? "" : rest.substr(eq + 1)});
        break;
      }
      case 2: {
        const auto [before, after] = Halves(rest);
        run->Options.EnvironmentPairs.push_back({kSecretName, before + kMarker + after});
        break;
      }
      case 8: std::tie(settings.ScriptName, settings.BackupFolder) = Halves(rest); break;
      default: break;
    }
    // A line that names the secret itself shows it by the user's own choice; an address line
    // drops the "/" of its user name, which can join the marker there.
    const std::string shown = KindOf(item) == 4 ? Without(rest, "/") : rest;
    if (Shows(shown, kMarker) ||
        (KindOf(item) != 3 && rest.find(kSecretName) != std::string::npos)) {
      settings.SecretsChecked = false;
    }
  }
  return settings;
}

// The script line an input line stands for; empty for the lines that set things up.
std::string MakeLine(const std::string& item) {
  const uint8_t control = item.size() > 1 ? static_cast<uint8_t>(item[1]) : 0;
  const std::string rest = item.size() > 2 ? item.substr(2) : "";
  switch (KindOf(item)) {
    case 0: return item.substr(1);
    case 3: {
      const TPasswordLine made = MakePasswordLine(control, rest);
      if (MaskedScriptLine(made.Line) != made.Line.substr(0, made.ArgumentStart) + kPasswordMask) {
        std::abort();
      }
      return made.Line;
    }
    case 4: return MakeAddressLine(control, rest);
    case 5: return "Include " + item.substr(1);
    case 6: return "Exclude " + item.substr(1);
    case 7: return "Listexclude " + item.substr(1);
    default: return {};
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  (void)argc;
  fuzzsupport::StartUp((*argv)[0]);
  capture = new CapturingLog(fuzzsupport::TempFolder() + "quorvel.log");
  MainLog = capture;
  run = new TRunContext;
  run->ArchiverPath = "/usr/bin/7z";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> items;
  for (size_t start = 0; start < input.size();) {
    const size_t end = std::min(input.find('\n', start), input.size());
    if (end > start) items.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  const TRunSettings settings = Prepare(items);
  capture->Text.clear();
  Script script(*run, settings.ScriptName, settings.BackupFolder);
  std::vector<std::string> includes;
  std::vector<std::string> excludes;
  for (const std::string& item : items) {
    const std::string line = MakeLine(item);
    if (line.empty()) continue;
    CheckShownWord(line);
    if (settings.SecretsChecked && Shows(MaskedScriptLine(line), kMarker)) std::abort();
    const std::string command = UpperCase(WordOf(line));
    if (command == "USE" || command == "PACK" || command == "COPY" || command == "COMPRESSION" ||
        command == "WINDOW") {
      continue;
    }
    const std::string value = Substituted(ArgumentOf(line));
    if (command == "INCLUDE" && FitsArchiverWord(value)) includes.push_back(value);
    if (command == "EXCLUDE" && FitsArchiverWord(value)) excludes.push_back("-x!" + value);
    if (command == "LISTEXCLUDE" && FitsArchiverWord(value)) excludes.push_back("-x@" + value);
    script.Feed(line);
  }
  if (settings.SecretsChecked && Shows(capture->Text, kMarker)) std::abort();
  CheckPackCommand(script, includes, excludes, settings.SecretsChecked);
  return 0;
}
