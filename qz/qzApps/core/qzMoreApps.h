#pragma once

// Registers the app classes of the Kolvane logger ("kolvane" main versions 1 and 2) and of the
// drives logger ("zaveridav" main version 1), of the CAN signal generator ("nuvoSignalGenerator"
// main version 1), of the CAN interpreter ("QovCanInterpreter" main versions 0 and 1) and of the
// valve monitoring ("wendalvalve" main version 1), of the rail measuring unit ("orbeckHbu" main
// version 0) and of the avalanche box and centre ("VaveradirIri", "ZadavidevIderor" main version 1)
// with the app registry. Called from the program's start-up.

void registerMoreApps();
