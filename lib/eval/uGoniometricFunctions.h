// The trigonometric and hyperbolic functions of the expression language (angles in radians).
#pragma once

// Registers the functions with the namespace; called once at start-up, after the logic.
void InitGoniometricFunctions();
