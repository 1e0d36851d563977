// Building the host link as the main frame does when its window is created:
// the one channel the settings choose (0 TCP server on the socket port, 1
// serial line on the serial port at the baud rate, 2 local copy-data
// channel in the program directory), made the manager's active, framed
// channel. The 100 ms tick then polls it with CLinkManager::PollActive.
#pragma once

class CLinkChannel;
class CLinkManager;

CLinkChannel* CreateHostLinkChannel(CLinkManager& manager);
