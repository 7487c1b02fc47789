#pragma once
// Lets the thread that runs Qt's event loop serve the platform message queue (uMessages.h).
//
// After AttachMessageQueueToQt, Qt's loop (and every nested loop: modal dialogs, waits)
// dispatches the thread's posted messages as they arrive, one per wake-up. The thread's pump
// is installed: ProcessOneMessage lets Qt process its pending events, and waits run a Qt loop
// that ends when the queue has work or the time is up, so windows stay alive while a caller
// waits. A WM_QUIT that reaches Qt's loop ends it: QCoreApplication::exit with its wParam
// (with no Qt loop running, it stays queued).
// Since Qt's loop dispatches too, a message may already be handled by the time
// ProcessOneMessage looks at the queue after letting Qt run; it then returns false.
//
// Call after the application object exists, on its thread. Detach before that object goes away
// if the thread keeps using the queue afterwards.
void AttachMessageQueueToQt();
void DetachMessageQueueFromQt();
