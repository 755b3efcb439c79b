// The one place where the library's units start up and shut down, in a fixed order: units that
// others use come first, and shut-down runs in reverse. Nothing is started by static
// initialisers. The program's main and the test main both call this pair.
#pragma once

// programPath: argv[0] of the running program.
void StartUpUnits(const char* programPath);
void ShutDownUnits();
