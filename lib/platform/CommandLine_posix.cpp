/*
 * POSIX hands the arguments over already split, so there is no whole line.
 */
#include "platform/CommandLine.h"

namespace platform {

bool WholeCommandLine(std::string& line, std::vector<size_t>& lost) {
  line.clear();
  lost.clear();
  return false;
}

}  // namespace platform
