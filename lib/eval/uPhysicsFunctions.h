// The physics functions of the expression language.
#pragma once

// Registers the functions with the namespace; called once at start-up, after the statistics.
void InitPhysicsFunctions();
