// Date-times for expected values in tests.
#pragma once

#include "platform/Clock.h"

namespace testsupport {

inline platform::TDateTime DateTimeOf(int year, int month, int day, int hour = 0, int minute = 0,
                                      int second = 0) {
  return platform::EncodeDateTime({year, month, day, hour, minute, second, 0});
}

}  // namespace testsupport
