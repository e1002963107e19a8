#pragma once

// Registers the CAN logger app classes with the app registry: "RidEde" main versions 1 to 6, and
// the locomotive monitoring app "locomon" main version 1. Called from the program's start-up.

void registerCanApps();
