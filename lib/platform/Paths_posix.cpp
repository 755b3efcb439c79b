#include "platform/Paths.h"

namespace platform {

char PathDelimiter() { return '/'; }

}  // namespace platform
