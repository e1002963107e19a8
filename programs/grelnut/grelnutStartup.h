#pragma once

// grelnut's start-up. The checker stands alone (Qt Widgets and the DBC parser library, nothing
// else of the tree), so there is no process-wide hook or seam of the lower layers to set: its one
// seam, the dialogs and the browser, is handed to its window. In this order:
//   1. the application's name and organisation;
//   2. Qt's own German texts (file dialogs, standard buttons), as in the other programs;
//   3. the checker's window with the real dialogs and browser (grelnut::DialogPrompts).

#include <memory>

class MainWindow;
class QApplication;

namespace grelnut {

// Call it right after the application object is made; main shows the window it returns.
[[nodiscard]] std::unique_ptr<MainWindow> startUp(QApplication& app);

} // namespace grelnut
