// The arithmetic functions of the expression language, the comparisons, the conditional and the
// variable X. The parser's operators are these functions under their names ("Plus" is plus).
#pragma once

#include "eval/uVector.h"

// The evaluator's variable X; nothing assigns it, so "x" gives the empty vector.
TVector& VariableX();

// Registers the functions with the namespace; called once at start-up.
void InitMathFunctions();
