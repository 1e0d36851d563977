/* A driver library written against the driver interface header alone: it
 * records what the runtime hands it and answers what the test set in its
 * controls. */
#define _POSIX_C_SOURCE 199309L
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "devices/DriverAbi.h"
#include "testdriver.h"

/* Keeps an entry point visible to a lookup by name even when the library is built with hidden
   symbols. */
#define EXPORT __attribute__((visibility("default")))

/* One instance per loaded library, shared by the entry points and the pointers handed to the
   tests. It starts as zeros: nothing delivered, no history query, no hold. */
static TestDriverControl g_control;
static TestDriverRecord g_record;

EXPORT TestDriverControl* TestDriverControls(void) { return &g_control; }
EXPORT TestDriverRecord* TestDriverRecords(void) { return &g_record; }
/* Clears in place, so pointers fetched earlier stay valid. The clearing is not atomic and must not
   overlap a running driver call. */
EXPORT void TestDriverReset(void) {
  memset(&g_control, 0, sizeof g_control);
  memset(&g_record, 0, sizeof g_record);
}

/* Counts a finished call: the count is advanced last, so that a test on
 * another thread that reads it (TestDriverCount) also sees what the call
 * recorded before. */
static void Count(int32_t* counter) { __atomic_add_fetch(counter, 1, __ATOMIC_SEQ_CST); }

static void CopyText(char* to, const char* from) {
  if (from == NULL) from = "";
  /* strncpy leaves no terminator when the source fills the limit, so the last byte is set by hand;
     texts are cut to 127 bytes. */
  strncpy(to, from, TEST_DRIVER_TEXT - 1);
  to[TEST_DRIVER_TEXT - 1] = '\0';
}

/* A device whose description is "mark:<file>" notes each initialisation,
 * collection and end of the run as a line in that file, so that a test of
 * the real program sees what its driver did. */
static void Mark(const VexoDriverContext* context, const char* what) {
  const char* description = context->description;
  if (description == NULL || strncmp(description, "mark:", 5) != 0) return;
  /* Opened for appending and closed on every call, so each line is written out by the time the
     call returns. If the file cannot be opened the line is dropped and the driver call goes on. */
  FILE* file = fopen(description + 5, "a");
  if (file == NULL) return;
  fprintf(file, "%s %s\n", what, context->deviceName != NULL ? context->deviceName : "");
  fclose(file);
}

static const char* TextAt(const VexoTextArray* texts, intptr_t index) {
  if (texts == NULL || texts->get == NULL) return "";
  const char* text = texts->get(texts, index, NULL);
  return text != NULL ? text : "";
}

/* The second array comes before the first in the parameter list. A count of -1 records a null
   array, as distinct from an empty one with 0. */
EXPORT int32_t SvrSetProperty(VexoDriverContext* context, VexoTextArray* texts2, VexoTextArray* texts1) {
  (void)context;
  g_record.texts1Count = texts1 != NULL ? texts1->count : -1;
  g_record.texts2Count = texts2 != NULL ? texts2->count : -1;
  CopyText(g_record.texts1First, TextAt(texts1, 0));
  CopyText(g_record.texts2First, TextAt(texts2, 0));
  Count(&g_record.setPropertyCalls);
  return 0;
}

EXPORT int32_t SvrEditProperties(VexoDriverContext* context, uint8_t* carryOn, VexoTextArray* name,
                                 VexoTextArray* description, int32_t* collectPeriod, int32_t* settingWord2,
                                 int32_t* enabled, VexoTextArray* channelNames, VexoIntArray* channelKinds) {
  (void)context;
  (void)description;
  (void)settingWord2;
  (void)enabled;
  g_record.editPeriod = *collectPeriod;
  *carryOn = (uint8_t)g_control.editCarryOn;
  char edited[TEST_DRIVER_TEXT];
  /* Keeps 108 bytes of the name, which leaves room for the 9 of the suffix and the terminator
     within 128. */
  strncpy(edited, TextAt(name, 0), TEST_DRIVER_TEXT - 20);
  edited[TEST_DRIVER_TEXT - 20] = '\0';
  strcat(edited, " (edited)");
  name->set(name, 0, edited, -1);
  const intptr_t n = channelNames->count;
  if (channelNames->resize(channelNames, n + 1)) channelNames->set(channelNames, n, "added", -1);
  /* The count is read again after the resize, so the index is that of the new last element. */
  if (channelKinds->resize(channelKinds, channelKinds->count + 1)) channelKinds->items[channelKinds->count - 1] = -2;
  Count(&g_record.editCalls);
  return 0;
}

/* Leaves propertyBlobChanged alone, unlike the rewrite at the end of the run. */
EXPORT int32_t SvrEditCustomProperty(VexoDriverContext* context) {
  VexoPropertyStream* stream = context->propertyStream;
  stream->begin_write(stream);
  stream->write_int32(stream, g_control.blobValue);
  Count(&g_record.customEditCalls);
  return 0;
}

EXPORT int32_t SvrSetRunIDispatch(void** dispatch) {
  /* Keeps the pointer that the argument points to, without taking a reference on it. */
  g_record.dispatch = dispatch != NULL ? *dispatch : NULL;
  Count(&g_record.dispatchCalls);
  return 0;
}

EXPORT int32_t SvrInitDevRun(VexoDriverContext* context) {
  CopyText(g_record.deviceName, context->deviceName);
  CopyText(g_record.description, context->description);
  Mark(context, "init");
  g_record.collectPeriod = context->collectPeriod;
  g_record.abiVersion = context->abiVersion;
  g_record.portKind = context->portKind;
  g_record.portHandle = context->portHandle;
  VexoPropertyStream* stream = context->propertyStream;
  g_record.blobLength = stream->length(stream);
  int32_t first = 0;
  /* A failed read, as with settings shorter than 4 bytes, is recorded as 0. */
  g_record.blobFirst = stream->read_int32(stream, &first) ? first : 0;
  Count(&g_record.initCalls);
  return 0;
}

static void QueryHistory(VexoDriverContext* context) {
  void* slot = NULL;
  g_record.callbackResult = context->callback(VEXO_CALLBACK_GROUP_HISTORY, &slot);
  /* Without a query function the history fields keep what an earlier pass recorded; only
     callbackResult is new. */
  if (slot == NULL) return;
  VexoGroupHistoryQuery query = (VexoGroupHistoryQuery)slot;
  VexoTextArray names;
  VexoIntArray types;
  VexoValueColumns columns;
  memset(&names, 0, sizeof names);
  memset(&types, 0, sizeof types);
  memset(&columns, 0, sizeof columns);
  g_record.historyResult =
      query(g_control.historyGroup, g_control.historyStart, g_control.historyEnd, &names, &types, &columns);
  /* Only a result of 1 means filled arrays; after any other, the names, types and columns are not
     looked at. */
  if (g_record.historyResult != 1) return;
  g_record.historyFields = names.count;
  CopyText(g_record.historyFirstField, TextAt(&names, 0));
  CopyText(g_record.historySecondField, TextAt(&names, 1));
  for (intptr_t i = 0; i < types.count && i < 4; ++i) g_record.historyTypes[i] = types.items[i];
  g_record.historyRows = columns.count > 1 ? columns.rows(&columns, 1) : 0;
  VexoValue value;
  if (columns.get(&columns, 1, 0, &value)) g_record.historyFirstValue = value.number;
  /* The record holds copies of the texts and numbers, so nothing in it points into the arrays
     released here. */
  names.release(&names);
  types.release(&types);
  columns.release(&columns);
}

EXPORT int32_t SvrCollectDevData(VexoDriverContext* context, VexoIntArray* states, VexoDoubleArray* numbers,
                                 VexoTextArray* texts) {
  /* Counted before the wait, so a test can tell that a collection is being held: collectsEntered
     has moved on while collectCalls has not. */
  Count(&g_record.collectsEntered);
  /* 2000 pauses of 5 ms bound the wait to about 10 s, so a test that never clears the hold still
     ends. The pass then answers as usual. */
  for (int i = 0; __atomic_load_n(&g_control.hold, __ATOMIC_SEQ_CST) != 0 && i < 2000; ++i) {
    const struct timespec pause = {0, 5000000};
    nanosleep(&pause, NULL);
  }
  Mark(context, "collect");
  g_record.portKind = context->portKind;
  g_record.portHandle = context->portHandle;
  g_record.channelCount = states->count;
  for (intptr_t i = 0; i < states->count; ++i) {
    const int asked = states->items[i] == VEXO_STATE_ASK;
    /* The arrays carry both input and answer, so the input is recorded before the lines below
       overwrite it. */
    if (i < TEST_DRIVER_CHANNELS) {
      g_record.inStates[i] = states->items[i];
      g_record.inNumbers[i] = numbers->items[i];
      CopyText(g_record.inTexts[i], TextAt(texts, i));
    }
    if (!asked) continue;
    /* Channels past the table share its last entry: channel 20 is answered from slot 15. */
    const intptr_t c = i < TEST_DRIVER_CHANNELS ? i : TEST_DRIVER_CHANNELS - 1;
    states->items[i] = g_control.states[c];
    if (g_control.deliver) {
      numbers->items[i] = g_control.numbers[c];
      texts->set(texts, i, g_control.texts[c], -1);
    }
  }
  /* Runs before collectCalls is advanced, so a test that sees the new count also sees the history
     results. */
  if (g_control.historyGroup[0] != '\0') QueryHistory(context);
  Count(&g_record.collectCalls);
  return g_control.collectResult;
}

EXPORT int32_t SvrDevIOCtrl(VexoDriverContext* context, const char* command, VexoDoubleArray* numbers,
                            VexoTextArray* texts) {
  (void)context;
  (void)texts;
  CopyText(g_record.command, command);
  for (intptr_t i = 0; i < numbers->count && i < TEST_DRIVER_CHANNELS; ++i) {
    /* Saved first, since delivery overwrites the same element. Channels from 16 on are neither
       recorded nor changed. */
    g_record.ioNumbers[i] = numbers->items[i];
    if (g_control.deliver) numbers->items[i] = g_control.numbers[i];
  }
  Count(&g_record.ioCalls);
  return g_control.ioResult;
}

EXPORT int32_t SvrExitDevRun(VexoDriverContext* context) {
  Mark(context, "exit");
  if (g_control.rewriteBlob) {
    VexoPropertyStream* stream = context->propertyStream;
    stream->begin_write(stream);
    stream->write_int32(stream, g_control.blobValue);
    /* The flag is separate from the write, so a test can have new settings written without the
       change being reported. */
    if (g_control.flagBlob) context->propertyBlobChanged = 1;
  }
  Count(&g_record.exitCalls);
  return 0;
}
