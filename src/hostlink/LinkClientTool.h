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
// and "stop" ask for a run start and stop.
//
// Exit status: 0 done; 1 the runtime could not be reached or did not
// acknowledge a command; 2 a wrong command line or a folder without files.
#pragma once

#include <iosfwd>

int RunLinkClientTool(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
