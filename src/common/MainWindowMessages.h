// Numbers of the requests that threads post or send to the main window
// (WM_APP + n). Each is posted unless its line says "sent": a sent request
// blocks the sender until the UI thread has handled it.
#pragma once

#include "os/WinTypes.h"

// wParam window number, lParam 1 to open it as the start window, else 0.
// Posted; the strategy window function sends it.
constexpr UINT WMU_OPEN_WINDOW = 0x8001;
// wParam strategy number.
constexpr UINT WMU_RUN_STRATEGY = 0x8004;
// wParam window number.
constexpr UINT WMU_CLOSE_WINDOW = 0x8005;
// Opens the windows of the start-up window list.
constexpr UINT WMU_OPEN_START_WINDOW = 0x8011;
// wParam save-request slot (0..1023).
constexpr UINT WMU_SAVE_REQUEST = 0x8013;
// wParam data id, lParam pending record number.
constexpr UINT WMU_ALARM_RECORD = 0x801A;
// Sent; wParam window number.
constexpr UINT WMU_PRINT_WINDOW = 0x801B;
// wParam alarm event serial number, lParam data id.
constexpr UINT WMU_ALARM_CHANGED = 0x801C;
// wParam a strategy function object whose operation runs on the UI thread
// (lParam its argument for the add-in call).
constexpr UINT WMU_STGY_PROC_CALL = 0x801F;
constexpr UINT WMU_STGY_SERVER_CALL = 0x8023;
constexpr UINT WMU_STGY_ADDIN_CALL = 0x803C;
// Accepted and ignored.
constexpr UINT WMU_KEEP_ALIVE = 0x8020;
// wParam a device whose properties the device document edits.
constexpr UINT WMU_EDIT_DEVICE = 0x802B;
// Sent; every value is retained when the send returns.
constexpr UINT WMU_RETAIN_ALL_VALUES = 0x8032;
// wParam a read request made with new; the receiver owns and deletes it.
constexpr UINT WMU_READ_REQUEST = 0x8033;
// Sent; wParam an integer.
constexpr UINT WMU_NOTIFY_SERVER = 0x8034;
constexpr UINT WMU_LOGIN = 0x8035;
// Sent with 0, 0.
constexpr UINT WMU_LOGOUT = 0x8036;
constexpr UINT WMU_USER_MANAGER = 0x8037;
constexpr UINT WMU_CHANGE_PASSWORD = 0x8038;
constexpr UINT WMU_WINDOW_MANAGER = 0x803A;
// wParam data id of a watched data object that changed.
constexpr UINT WMU_WATCHED_DATA_CHANGED = 0x803B;
// Posted at the end of a run start; not handled.
constexpr UINT WMU_RUN_STARTED = 0x803D;
// Sent; wParam window number.
constexpr UINT WMU_HIDE_WINDOW = 0x8041;
// wParam a heap text, lParam an int32.
constexpr UINT WMU_SET_ACTIVEX = 0x8042;
// Sent; wParam window number.
constexpr UINT WMU_REFRESH_WINDOW = 0x8043;
// lParam a new text owned by the main window from then on.
constexpr UINT WMU_DATA_TEXT = 0x8044;
// wParam data id.
constexpr UINT WMU_RETAIN_VALUE = 0x8045;
// The first of three notices, WMU_SCRIPT_NOTICE + 0, 1, 2 (0x804A, 0x804B,
// 0x804C), that script built-ins post with two integers; not handled.
constexpr UINT WMU_SCRIPT_NOTICE = 0x804A;
// Sent with 0, 0; does nothing.
constexpr UINT WMU_EMPTY_REQUEST = 0x8054;
// wParam 1; the frame does nothing with it.
constexpr UINT WMU_SYSTEM_EXIT = 0x8058;
constexpr UINT WMU_SAVE_RETAINED = 0x8059;
// The ordered run stop.
constexpr UINT WMU_STOP_RUN = 0x8301;
// Flushes every disk of the storage container while a run is active.
constexpr UINT WMU_FLUSH_STORAGE = 0x8303;

// Further requests of the main frame's message table.
// wParam 0 shut down, 1 restart.
constexpr UINT WMU_SHUTDOWN = 0x8028;
// wParam a new text shown in a message box and freed by the handler.
constexpr UINT WMU_DEVICE_MESSAGE = 0x802A;
// Sent; wParam an event handle, lParam a history table.
constexpr UINT WMU_RELOAD_HISTORY_TABLES = 0x804D;
// Sent; lParam an object-model request record.
constexpr UINT WMU_OBJ_SET_PROPERTY = 0x8051;
constexpr UINT WMU_OBJ_GET_PROPERTY = 0x8052;
constexpr UINT WMU_OBJ_CALL_METHOD = 0x8053;
constexpr UINT WMU_VIEW_START = 0x8055;
// wParam a history query object, lParam its record.
constexpr UINT WMU_HISTORY_QUERY = 0x8057;
// The ticker thread's 100 ms tick.
constexpr UINT WMU_TICK = 0x8300;
constexpr UINT WMU_START_RUN = 0x8302;
// wParam an object deleted on the UI thread, lParam 1 to clear the run
// database's request-pointer table first.
constexpr UINT WMU_DELETE_OBJECT = 0x8304;
// Sent by the network database device; wParam its request slot.
constexpr UINT WMU_STORAGE_READ = 0x8305;
constexpr UINT WMU_STORAGE_WRITE = 0x8306;
constexpr UINT WMU_STORAGE_LAST_TIME = 0x8307;

// Command id posted as WM_COMMAND (lParam 0) for the printer-setup dialog.
constexpr UINT ID_FILE_PRINT_SETUP = 0xE106;
