// The benchmarks run with the units started as in the program.
#include <benchmark/benchmark.h>

#include "system/uStartup.h"

int main(int argc, char** argv) {
  StartUpUnits(argv[0]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ShutDownUnits();
  return 0;
}
