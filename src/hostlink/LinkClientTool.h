// vexo_link, the command-line client of the host link: it loads a project
// into a running runtime and starts and stops its run over the TCP link,
// without a configuration PC.
//
//   vexo_link [--host H] [--port P] [--timeout S] download FOLDER
//   vexo_link [--host H] [--port P] [--timeout S] start
//   vexo_link [--host H] [--port P] [--timeout S] stop
//
// H is the runtime's address (127.0.0.1), P its host-link port (39211), S
// how many seconds the client waits for the connection and for each
// acknowledgement (10).
// "download" clears the project, begins a download, sends every file of
// FOLDER as the project entry of the file's name (large ones packed) and
// ends the download; files in folders below FOLDER are not sent. "start"
// asks for a run start. "stop" asks for a run stop, and again every 0.1 s
// until the runtime answers that its run is idle (a request that finds a
// dialog open at the panel only closes the dialogs), for at most S seconds.
//
// A download whose folder holds a file that cannot become an entry (a name
// the runtime's code page cannot hold, or an entry too large for one frame
// of the link, packed as far as it packs) is refused before anything is
// sent.
//
// Exit status: 0 done; 1 the runtime could not be reached or did not
// acknowledge a command; 2 a wrong command line, a folder without files, or
// a download refused before it was sent; 3 the run was still on when "stop"
// gave up.
#pragma once

#include <iosfwd>

int RunLinkClientTool(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
