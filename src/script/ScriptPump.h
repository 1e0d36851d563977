// The message pump of a script that waits on the user-interface thread.
#pragma once

// Pumps the calling thread's queue once: every waiting message is dispatched
// directly (no key translation), except WM_CLOSE, which is posted again to its
// window with its parameters, and WM_QUIT, which is asked for again; either
// ends the pass. The thread's own loop sees both once the wait is over.
void PumpWaitingScriptMessages();
