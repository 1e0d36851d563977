// The scalar types, the message record and the message and wait constants the
// runtime's code is written against. Sizes follow the 32-bit program the code
// comes from where stored data depends on them (UINT, DWORD, LONG are 32-bit);
// WPARAM, LPARAM and LRESULT are pointer-sized because messages carry object
// pointers in them.
#pragma once

#include <cstdint>

#include "platform/GdiTypes.h"

using BOOL = int;
using BYTE = std::uint8_t;
using UINT = std::uint32_t;
using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using LONG = std::int32_t;
using UINT_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// A message target ("window") handle. Opaque: only the message core turns it
// into its target; 0 is no target.
struct HWND__;
using HWND = HWND__*;

// One queued message.
struct MSG {
  HWND hwnd = nullptr;  // target, or none for a thread message
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;       // tick count when it was queued (or generated)
  POINT pt;             // cursor position when it was queued (0, 0 without a pointer)
};

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// Removal flags of PeekMessage.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

// Results and time-out of waits.
constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD INFINITE = 0xFFFFFFFF;
