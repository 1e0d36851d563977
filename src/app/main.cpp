// The runtime program: nothing but the application's start.
#include <cstdio>
#include <new>

#include "shell/RuntimeApp.h"

int main(int argc, char** argv) {
  // A shortage before the application is built ends the start the way one
  // inside it does: with a message and the status of a failed start.
  try {
    CRuntimeApp app;
    return app.Main(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("vexo_runtime: the program did not start: out of memory\n", stderr);
    return 1;
  }
}
