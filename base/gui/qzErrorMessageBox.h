#pragma once

// The error reporter of the GUI programs (installed by their start-up functions with
// qz::setErrorReporter): every error caught at a boundary goes to the program log and is shown in
// a message box through qz::prompts().
//
// Thread rule: message boxes belong to the GUI thread. Called on the GUI thread, the reporter shows
// the box at once; called on any other thread (a live-data reader, a worker), it logs there and
// hands the message to the GUI thread by a queued call, which shows the box when the GUI thread's
// event loop comes to it. Without an application object the error is only logged.

#include <QString>

namespace qz {

void reportErrorInMessageBox(const QString& context, const QString& message);

} // namespace qz
