// The runtime program: nothing but the application's start.
#include "shell/RuntimeApp.h"

int main(int argc, char** argv) {
  CRuntimeApp app;
  return app.Main(argc, argv);
}
