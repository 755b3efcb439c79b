// The logic functions: truth constants and bitwise operations on values rounded to 64-bit
// integers, folded over any number of arguments («shl(1, 2, 3)» is 32).
#pragma once

// Registers the functions with the namespace; called once at start-up, after the arithmetic.
void InitLogicFunctions();
