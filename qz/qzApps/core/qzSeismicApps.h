#pragma once

// The registration of the seismic logger app classes: app id "dezodi", main versions 1 to 7 and
// 9 to 12, 14 and 15 (8 and 13 have no class of their own and get the standard app class).
// Called from the program's start-up function.

void registerSeismicApps();
