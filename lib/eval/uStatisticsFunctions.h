// The statistics functions of the expression language, each for any number of arguments, and
// the pseudo-random numbers of a fixed sequence (the same in every run).
#pragma once

#include <cstdint>

// The generator's state: 0 when the program starts, never reseeded by the program.
extern uint32_t RandSeed;
// The next draw: a whole number from 0 to range - 1 (range read as unsigned).
uint32_t RandomBelow(uint32_t range);

// Registers the functions with the namespace; called once at start-up, after the trigonometry.
void InitStatisticsFunctions();
