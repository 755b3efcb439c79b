#include <atomic>

#include "platform/Signals.h"
#include "platform/Windows_win32.h"

namespace platform {
namespace {

// Created by the start and freed by the stop; no object is built before main.
std::atomic<ConsoleEventHandler*> Current{nullptr};

// Windows runs this on a thread of its own for each event. Ctrl+Break counts as Ctrl+C; closing
// the console, logging off and shutting down count as the close event.
BOOL WINAPI Route(DWORD type) {
  ConsoleEventHandler* handler = Current.load();
  if (handler == nullptr) return FALSE;
  const bool interrupt = type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT;
  (*handler)(interrupt ? ConsoleEvent::CtrlC : ConsoleEvent::Close);
  return TRUE;
}

DWORD WINAPI RaiseOnThisThread(void* event) {
  Route(static_cast<DWORD>(reinterpret_cast<uintptr_t>(event)));
  return 0;
}

}  // namespace

bool StartConsoleEventThread(ConsoleEventHandler handler) {
  if (Current.load() != nullptr || !handler) return false;
  auto* stored = new ConsoleEventHandler(std::move(handler));
  Current.store(stored);
  if (!SetConsoleCtrlHandler(Route, TRUE)) {
    Current.store(nullptr);
    delete stored;
    return false;
  }
  return true;
}

void StopConsoleEventThread() {
  ConsoleEventHandler* handler = Current.exchange(nullptr);
  if (handler == nullptr) return;
  SetConsoleCtrlHandler(Route, FALSE);
  delete handler;
}

// As the system does: the handler runs on a new thread. (The console's own Ctrl+C would reach
// every process attached to it, the test runner included.)
bool SendConsoleEvent(ConsoleEvent event) {
  const DWORD type = event == ConsoleEvent::CtrlC ? CTRL_C_EVENT : CTRL_CLOSE_EVENT;
  const HANDLE thread =
      CreateThread(nullptr, 0, RaiseOnThisThread,
                   reinterpret_cast<void*>(static_cast<uintptr_t>(type)), 0, nullptr);
  if (thread == nullptr) return false;
  CloseHandle(thread);
  return true;
}

// The close event comes from the console itself when its window closes; GenerateConsoleCtrlEvent
// raises only Ctrl+C and Ctrl+Break, and only in the caller's own console.
bool SendConsoleEventTo(ProcessId id, ConsoleEvent event) {
  if (event != ConsoleEvent::CtrlC || id <= 0) return false;
  FreeConsole();
  if (!AttachConsole(static_cast<DWORD>(id))) return false;
  // The event reaches every process of the console, this one included.
  SetConsoleCtrlHandler(nullptr, TRUE);
  return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != FALSE;
}

}  // namespace platform
