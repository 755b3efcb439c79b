// Chess rating functions: the rating difference that belongs to a score and back, and the
// rating change or performance of a series of games.
#pragma once

#include <cstdint>

// The whole rating difference for a score p (0..1), from the 51-entry table.
int32_t EloDifference(long double p);
// The score i/100 (i = 0..100) whose rating difference is nearest to d; the first on a tie.
long double ProbableResult(long double d);

// Registers the functions with the namespace; called once at start-up, after physics.
void InitEloFunctions();
