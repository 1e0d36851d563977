/*
 * The interface between the runtime and a driver library: the context record
 * every entry point receives, the plain C views of the arrays and of the
 * property stream that the runtime lends to the driver, the serial and
 * TCP/IP port handles, the system callback, and the entry points a driver
 * exports (by these names, with C linkage).
 *
 * A driver is a shared object in the "Drivers" folder under the program
 * directory. It includes this header only: the header is plain C, needs no
 * other header of the runtime and fixes every layout the driver sees.
 *
 * Layout rules: every field of the context is pointer-sized, so the record
 * is the same on every build of one machine; the fields keep the order of
 * the original 32-bit record, and what a later version adds comes after
 * `contextSize`. A driver checks `abiVersion` (and `contextSize` before it
 * reads a field added later) and refuses a context it does not know.
 *
 * Texts are GBK bytes. A text handed out by a view stays valid until the
 * same entry is set again, or until the entry point returns.
 */
#ifndef VEXO_DEVICES_DRIVER_ABI_H
#define VEXO_DEVICES_DRIVER_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VEXO_DRIVER_ABI_VERSION 1

/* Port kinds in the context (written by the parent port device). */
#define VEXO_PORT_NONE 0
#define VEXO_PORT_TCPIP 1
#define VEXO_PORT_SERIAL 2

/* Per-channel states exchanged with SvrCollectDevData. On entry 1 for a
 * channel of the pass and 0 for the others; on return 0 or 1 (a value while
 * the device takes every value), 3 (a value), anything else (no value yet:
 * the channel stays pending and is asked for again). */
#define VEXO_STATE_SKIP 0
#define VEXO_STATE_ASK 1
#define VEXO_STATE_VALUE 3

/* Result codes of SvrCollectDevData and SvrDevIOCtrl: 0 or positive is
 * success; VEXO_RESULT_KEEP_RUNNING is a collection failure that leaves the
 * device running; VEXO_RESULT_CHANNEL_BASE - c (for c from 0 to 99) is a
 * failure that still carries the value of channel c. */
#define VEXO_RESULT_KEEP_RUNNING (-2)
#define VEXO_RESULT_CHANNEL_BASE (-100)

/* The system callback's code that asks for the group-history query. */
#define VEXO_CALLBACK_GROUP_HISTORY 0x2001

/* Value types of the group-history columns. */
#define VEXO_VALUE_EMPTY 0
#define VEXO_VALUE_INTEGER 1
#define VEXO_VALUE_FLOAT 2
#define VEXO_VALUE_TEXT 3
#define VEXO_VALUE_DATE 10

/* A run of 32-bit integers, read and written in place. `resize` (absent
 * where the count is fixed) changes the count and may move `items`; it
 * answers 1 when done, 0 when refused. `release` is set only on arrays the
 * runtime filled for a query: the driver calls it once it is done. */
typedef struct VexoIntArray {
  int32_t* items;
  intptr_t count;
  void* owner;
  int32_t (*resize)(struct VexoIntArray* self, intptr_t count);
  void (*release)(struct VexoIntArray* self);
} VexoIntArray;

/* A run of 64-bit floats with a fixed count, read and written in place. */
typedef struct VexoDoubleArray {
  double* items;
  intptr_t count;
} VexoDoubleArray;

/* Texts by index. `get` answers the zero-terminated text (length in
 * *length when length is not null), or null for an index outside 0 to
 * count - 1. `set` copies length bytes (a negative length: up to the
 * terminator) and answers 1, or 0 for a bad index. `resize` and `release`
 * as for VexoIntArray. Arrays the runtime filled for a query are read-only:
 * they have get and release, no set. */
typedef struct VexoTextArray {
  void* owner;
  intptr_t count;
  const char* (*get)(const struct VexoTextArray* self, intptr_t index, intptr_t* length);
  int32_t (*set)(struct VexoTextArray* self, intptr_t index, const char* text, intptr_t length);
  int32_t (*resize)(struct VexoTextArray* self, intptr_t count);
  void (*release)(struct VexoTextArray* self);
} VexoTextArray;

/* The driver's own settings as a byte stream, positioned at its start in
 * reading mode. Integers are 32-bit little-endian. A read past the end
 * answers 0 and leaves the buffer as it was; reads and writes answer 1 when
 * done. A driver that rewrites its settings calls begin_write (position 0,
 * writing mode), writes them and sets propertyBlobChanged in the context:
 * the bytes up to the position become the device's settings. */
typedef struct VexoPropertyStream {
  void* owner;
  int32_t (*read)(struct VexoPropertyStream* self, void* buffer, int32_t length);
  int32_t (*write)(struct VexoPropertyStream* self, const void* data, int32_t length);
  int32_t (*read_int32)(struct VexoPropertyStream* self, int32_t* value);
  int32_t (*write_int32)(struct VexoPropertyStream* self, int32_t value);
  int32_t (*position)(const struct VexoPropertyStream* self);
  int32_t (*length)(const struct VexoPropertyStream* self);
  void (*begin_write)(struct VexoPropertyStream* self);
} VexoPropertyStream;

/* The port handle of a TCP/IP parent: a table of calls on its socket.
 * `size` is the table's size in bytes (calls added later come at the end).
 * send answers the bytes sent or a negative code; receive waits up to
 * timeoutMs for data and answers the bytes read, 0 when none came, or a
 * negative code; is_connected answers 1 while the connection stands. */
typedef struct VexoSocketCalls {
  intptr_t size;
  void* socket;
  int32_t (*send)(void* socket, const void* data, int32_t length);
  int32_t (*receive)(void* socket, void* buffer, int32_t capacity, int32_t timeoutMs);
  int32_t (*is_connected)(void* socket);
} VexoSocketCalls;

/* One value of a group-history column. A text stays valid until the
 * columns are released. */
typedef struct VexoValue {
  int32_t type;
  int32_t integer;
  double number; /* a float, or a date as days since 1899-12-30, local time */
  const char* text;
  intptr_t textLength;
} VexoValue;

/* The columns a group-history query filled: column 0 the times, then one
 * per group member, all with the same number of rows. `get` answers 1 with
 * the value, 0 for a cell outside the columns. */
typedef struct VexoValueColumns {
  void* owner;
  intptr_t count;
  intptr_t (*rows)(const struct VexoValueColumns* self, intptr_t column);
  int32_t (*get)(const struct VexoValueColumns* self, intptr_t column, intptr_t row, VexoValue* out);
  void (*release)(struct VexoValueColumns* self);
} VexoValueColumns;

/* The group-history query the callback hands out. The driver passes zeroed
 * names, types and columns; the query fills them with the field names
 * ("VEXO_Time" first, type 10, then the members), their types and the
 * columns, and the driver calls each one's release when done. Times are
 * dates as in VexoValue. 1 when the query ran, 0 when there is no such
 * group (nothing filled). */
typedef int32_t (*VexoGroupHistoryQuery)(const char* group, double start, double end,
                                         VexoTextArray* names, VexoIntArray* types,
                                         VexoValueColumns* columns);

/* The system callback: with VEXO_CALLBACK_GROUP_HISTORY it stores the
 * query's address (a VexoGroupHistoryQuery) in *slot; any other code stores
 * nothing. It answers -1 either way. */
typedef int32_t (*VexoSystemCallback)(intptr_t code, void** slot);

/* The context record every entry point receives. */
typedef struct VexoDriverContext {
  const char* deviceName;
  const char* description;
  intptr_t collectPeriod; /* milliseconds, when the module was made */
  VexoPropertyStream* propertyStream;
  intptr_t reserved; /* 0 */
  intptr_t portKind; /* VEXO_PORT_... */
  /* Serial: the open line's file descriptor (-1 when closed).
   * TCP/IP: a VexoSocketCalls* cast to intptr_t. */
  intptr_t portHandle;
  VexoSystemCallback callback;
  void* device; /* the owning device, opaque to the driver */
  uint8_t propertyBlobChanged;
  uint8_t padding[sizeof(void*) - 1];
  intptr_t abiVersion;  /* VEXO_DRIVER_ABI_VERSION */
  intptr_t contextSize; /* sizeof(VexoDriverContext) of the runtime */
} VexoDriverContext;

/* The entry points a driver exports. Any of them may be missing: a missing
 * entry point counts as answering 0, except SvrCollectDevData (a driver
 * without it fails every collection pass) and SvrDevIOCtrl (a write is then
 * reported failed). The runtime calls the first block; it never calls the
 * ones listed after it. */
typedef int32_t (*VexoSvrSetProperty)(VexoDriverContext* context, VexoTextArray* texts2,
                                      VexoTextArray* texts1);
/* name and description: one-entry text arrays, edited in place. */
typedef int32_t (*VexoSvrEditProperties)(VexoDriverContext* context, uint8_t* carryOn,
                                         VexoTextArray* name, VexoTextArray* description,
                                         int32_t* collectPeriod, int32_t* settingWord2,
                                         int32_t* enabled, VexoTextArray* channelNames,
                                         VexoIntArray* channelKinds);
typedef int32_t (*VexoSvrEditCustomProperty)(VexoDriverContext* context);
typedef int32_t (*VexoSvrInitDevRun)(VexoDriverContext* context);
typedef int32_t (*VexoSvrCollectDevData)(VexoDriverContext* context, VexoIntArray* states,
                                         VexoDoubleArray* numbers, VexoTextArray* texts);
typedef int32_t (*VexoSvrDevIOCtrl)(VexoDriverContext* context, const char* command,
                                    VexoDoubleArray* numbers, VexoTextArray* texts);
typedef int32_t (*VexoSvrExitDevRun)(VexoDriverContext* context);
/* *dispatch holds the data centre's automation object (an IDispatchObject
 * of the runtime's automation boundary), not add-referenced. */
typedef int32_t (*VexoSvrSetRunIDispatch)(void** dispatch);

/* Never called by the runtime. */
typedef int32_t (*VexoSvrGetProperty)(intptr_t, intptr_t, intptr_t, intptr_t);
typedef int32_t (*VexoSvrEnumPropertyValue)(intptr_t, intptr_t, intptr_t);
typedef int32_t (*VexoSvrInitDevSet)(intptr_t);
typedef int32_t (*VexoSvrGetChannel)(intptr_t, intptr_t, intptr_t);
typedef int32_t (*VexoSvrDoHelp)(intptr_t, intptr_t);
typedef int32_t (*VexoSvrGetDevInfo)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
typedef int32_t (*VexoSvrSetSetIDispatch)(intptr_t);
typedef int32_t (*VexoSvrReleaseSetIDispatch)(void);

#ifdef __cplusplus
}
#endif

#endif /* VEXO_DEVICES_DRIVER_ABI_H */
