#include "platform/CommandLine.h"
#include "platform/Windows_win32.h"

namespace platform {

// One character at a time, so that each one the code page lacks is known by its position.
bool WholeCommandLine(std::string& line, std::vector<size_t>& lost) {
  line.clear();
  lost.clear();
  const wchar_t* commandLine = GetCommandLineW();
  if (commandLine == nullptr) return true;
  const std::wstring_view wide(commandLine);
  for (size_t i = 0; i < wide.size();) {
    const size_t units = IS_HIGH_SURROGATE(wide[i]) && i + 1 < wide.size() &&
                                 IS_LOW_SURROGATE(wide[i + 1])
                             ? 2
                             : 1;
    std::string character;
    if (!WideToProgramExact(wide.substr(i, units), character)) lost.push_back(line.size());
    line += character;
    i += units;
  }
  return true;
}

}  // namespace platform
