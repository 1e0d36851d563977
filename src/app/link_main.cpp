// vexo_link: the command-line client of the host link (shell/LinkClientTool.h).
#include <iostream>

#include "shell/LinkClientTool.h"

int main(int argc, char** argv) { return RunLinkClientTool(argc, argv, std::cout, std::cerr); }
