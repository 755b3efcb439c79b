#include <io.h>
#include <stdio.h>

#include "platform/Console.h"
#include "platform/Windows_win32.h"

namespace platform {
namespace {

// The console behind a C stream, or null when the stream goes to a file or a pipe.
HANDLE ConsoleOf(FILE* stream) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

}  // namespace

// A program without a console or with closed standard handles gets the null device there; a
// write to a closed pipe fails without ending the process on Windows.
void PrepareConsoleStreams() {
  const DWORD ids[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  FILE* streams[3] = {stdin, stdout, stderr};
  for (int i = 0; i < 3; ++i) {
    const HANDLE h = GetStdHandle(ids[i]);
    if (h != nullptr && h != INVALID_HANDLE_VALUE && _fileno(streams[i]) >= 0 &&
        _get_osfhandle(_fileno(streams[i])) != -1) {
      continue;
    }
    if (freopen("NUL", i == 0 ? "r" : "w", streams[i]) != nullptr) {
      SetStdHandle(ids[i], reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(streams[i]))));
    }
  }
}

void WriteConsoleLine(const std::string& text) {
  const HANDLE console = ConsoleOf(stdout);
  if (console != nullptr) {
    // The console shows Unicode; the text is in the program's code page.
    const std::wstring wide = Wide(text + "\r\n");
    DWORD written = 0;
    WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  std::string line = text;
  line += '\n';
  fwrite(line.data(), 1, line.size(), stdout);
  if (fflush(stdout) != 0) clearerr(stdout);
}

// Ctrl+C ends a waiting ReadConsoleW by itself: it returns with nothing read and the error
// "operation aborted" (the console's processed input hands Ctrl+C to the control handler).
ConsoleRead ReadConsoleLine(std::string& line) {
  line.clear();
  const HANDLE console = ConsoleOf(stdin);
  bool any = false;
  if (console != nullptr) {
    std::wstring wide;
    wchar_t c;
    for (;;) {
      DWORD n = 0;
      SetLastError(ERROR_SUCCESS);
      const BOOL done = ReadConsoleW(console, &c, 1, &n, nullptr);
      if (n != 1 && GetLastError() == ERROR_OPERATION_ABORTED) return ConsoleRead::Interrupted;
      if (!done || n != 1) break;
      any = true;
      if (c == L'\n') break;
      wide += c;
    }
    line = Narrow(wide);
  } else {
    // Byte by byte: nothing beyond the line is taken from the input.
    char c;
    while (_read(_fileno(stdin), &c, 1) == 1) {
      any = true;
      if (c == '\n') break;
      line += c;
    }
  }
  if (!any) return ConsoleRead::End;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return ConsoleRead::Line;
}

// The console ends its read on Ctrl+C itself (see ReadConsoleLine); only a console is asked.
void InterruptConsoleRead() {}
void ForgetConsoleInterrupts() {}

bool InputIsTerminal() {
  return ConsoleOf(stdin) != nullptr;
}

WindowId FindConsoleWindow() {
  wchar_t title[260];
  const DWORD length = GetConsoleTitleW(title, 260);
  if (length == 0) return 0;
  // A title no other window has for that moment: the first character becomes "$".
  const wchar_t first = title[0];
  title[0] = L'$';
  SetConsoleTitleW(title);
  const HWND window = FindWindowW(nullptr, title);
  title[0] = first;
  SetConsoleTitleW(title);
  return reinterpret_cast<WindowId>(window);
}

void HideWindow(WindowId window) {
  ShowWindow(reinterpret_cast<HWND>(window), SW_HIDE);
}

}  // namespace platform
