// The file descriptor of the display connection behind an SDL window, where
// the driver has one that the window's events arrive on (X11); -1 for none.
// Kept apart from the backend: the display library's header defines macros
// that would meet the runtime's own names.
#pragma once

struct SDL_Window;

int SdlDisplayDescriptor(SDL_Window* window);
