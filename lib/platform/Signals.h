// Console events: the user's Ctrl+C and the end of the session or a request to stop. One thread
// of the platform receives them and runs the program's handler there, as a console control
// handler runs on a thread of its own; every other thread is spared from them.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/Process.h"

namespace platform {

// The values are the console control event codes the handler receives.
enum class ConsoleEvent : uint32_t {
  CtrlC = 0,  // SIGINT
  Close = 2,  // SIGHUP, SIGTERM, SIGQUIT
};

using ConsoleEventHandler = std::function<void(ConsoleEvent event)>;

// Keeps the console events away from the calling thread and every thread it starts later, and
// starts the thread that runs handler for each event. Call it before any other thread starts.
// False when the thread runs already or cannot start.
bool StartConsoleEventThread(ConsoleEventHandler handler);

// Ends the event thread (an event arriving meanwhile may be lost). On POSIX the events stay
// blocked for the calling thread, so that one coming later is dropped rather than ending the
// process. Nothing when no thread runs.
void StopConsoleEventThread();

// Raises the event for this whole process, as the terminal or the system would.
bool SendConsoleEvent(ConsoleEvent event);

// Raises the event in another process as the system would: on POSIX the signal (SIGINT,
// SIGTERM) to it. Windows raises only Ctrl+C in another console, and only in the console of the
// caller: the caller leaves its own console for that of id and ignores Ctrl+C from then on, so
// only a helper process that ends right afterwards may call it. False when it cannot be raised.
bool SendConsoleEventTo(ProcessId id, ConsoleEvent event);

}  // namespace platform
