// vexo_link: the command-line client of the host link (hostlink/LinkClientTool.h).
#include <iostream>

#include "hostlink/LinkClientTool.h"

int main(int argc, char** argv) { return RunLinkClientTool(argc, argv, std::cout, std::cerr); }
