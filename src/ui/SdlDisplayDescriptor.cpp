/*
 * Asks SDL which display connection a window uses and returns its socket number on X11, or -1 for
 * a null window, a failed query or another driver.
 */
#include "ui/SdlDisplayDescriptor.h"

#include <SDL.h>
#include <SDL_syswm.h>

int SdlDisplayDescriptor(SDL_Window* window) {
  if (window == nullptr) return -1;
  SDL_SysWMinfo info;
  // SDL reads this version first and refuses a structure without it.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) return -1;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11 && info.info.x11.display != nullptr) {
    return ConnectionNumber(info.info.x11.display);
  }
#endif
  return -1;
}
