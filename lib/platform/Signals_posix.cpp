#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/Signals.h"

namespace platform {
namespace {

struct EventThread {
  ConsoleEventHandler Handler;
  sigset_t Events;
  sigset_t PreviousMask;
  std::atomic<bool> Stopping{false};
  std::thread Thread;
};

// Created by the start and freed by the stop; no object is built before main.
EventThread* Current = nullptr;

sigset_t ConsoleSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGTERM);
  // Ctrl+\ at a terminal: a request to stop as Ctrl+Break is on Windows, not a crash to dump
  // (a core file would hold the run's passwords, and the run would end unlogged).
  sigaddset(&set, SIGQUIT);
  return set;
}

void RunEvents(EventThread* state) {
  for (;;) {
    int signal = 0;
    if (sigwait(&state->Events, &signal) != 0) continue;
    if (state->Stopping.load()) return;
    state->Handler(signal == SIGINT ? ConsoleEvent::CtrlC : ConsoleEvent::Close);
  }
}

}  // namespace

bool StartConsoleEventThread(ConsoleEventHandler handler) {
  if (Current != nullptr || !handler) return false;
  auto* state = new EventThread();
  state->Handler = std::move(handler);
  state->Events = ConsoleSignals();
  if (pthread_sigmask(SIG_BLOCK, &state->Events, &state->PreviousMask) != 0) {
    delete state;
    return false;
  }
  try {
    state->Thread = std::thread(RunEvents, state);
  } catch (const std::system_error&) {
    pthread_sigmask(SIG_SETMASK, &state->PreviousMask, nullptr);
    delete state;
    return false;
  }
  Current = state;
  return true;
}

void StopConsoleEventThread() {
  if (Current == nullptr) return;
  EventThread* state = Current;
  Current = nullptr;
  state->Stopping.store(true);
  // Wakes the thread with one of the signals it waits for; it sees the stop and ends.
  pthread_kill(state->Thread.native_handle(), SIGTERM);
  state->Thread.join();
  // The events stay blocked: one that comes now, as the program ends, must not end it with the
  // system's default action in place of the exit code its run has reported.
  delete state;
}

bool SendConsoleEvent(ConsoleEvent event) {
  return SendConsoleEventTo(getpid(), event);
}

bool SendConsoleEventTo(ProcessId id, ConsoleEvent event) {
  return id > 0 && kill(id, event == ConsoleEvent::CtrlC ? SIGINT : SIGTERM) == 0;
}

}  // namespace platform
