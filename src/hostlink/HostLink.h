// Building the host link as the main frame does when its window is created:
// the one channel the settings choose (0 TCP server on the socket port, 1
// serial line on the serial port at the baud rate, 2 local copy-data
// channel in the program directory), made the manager's active, framed
// channel. The 100 ms tick then polls it with CLinkManager::PollActive.
#pragma once

#include <string>

#include "os/CString.h"

class CLinkChannel;
class CLinkManager;

CLinkChannel* CreateHostLinkChannel(CLinkManager& manager);

// Opens at once what the channel serves on, so that the start finds a
// port another program holds: the TCP server listens here rather than at
// the first poll. False, with the text of the message for the user (GBK),
// when the link cannot be had.
bool OpenHostLinkChannel(CLinkChannel& channel, CString& failure);

// Where the channel can be reached, for the terminal (UTF-8), e.g.
// "TCP 127.0.0.1:39211".
std::string DescribeHostLinkChannel(const CLinkChannel& channel);
