/* The test driver's own controls and record, reached by the tests through
 * the exported TestDriverControls and TestDriverRecords (the tests load the
 * library a second time, which gives the same instance). Not part of the
 * driver interface. */
#ifndef VEXO_TEST_DRIVER_H
#define VEXO_TEST_DRIVER_H

#include <stdint.h>

#define TEST_DRIVER_CHANNELS 16
#define TEST_DRIVER_TEXT 128

typedef struct TestDriverControl {
  int32_t collectResult;
  int32_t ioResult;
  /* Per channel of a pass (input state 1): the state returned, and the
   * number and text delivered when deliver is set (on a write every
   * channel gets its number). */
  int32_t states[TEST_DRIVER_CHANNELS];
  double numbers[TEST_DRIVER_CHANNELS];
  char texts[TEST_DRIVER_CHANNELS][TEST_DRIVER_TEXT];
  int32_t deliver;
  /* At the end of the run: write the int32 blobValue as the new settings,
   * and set the changed flag when flagBlob is set. */
  int32_t rewriteBlob;
  int32_t flagBlob;
  int32_t blobValue;
  /* Asks the system callback for the history query of this group in every
   * collection pass (empty: never). */
  char historyGroup[TEST_DRIVER_TEXT];
  double historyStart;
  double historyEnd;
  /* While set, a collection waits (at most about 10 s) before it answers:
   * a driver call that does not return. */
  int32_t hold;
  /* The property editor: carryOn is left as set here; the device's name
   * gets " (edited)" appended and one channel of kind -2 is added; the
   * custom editor writes the int32 blobValue as the new settings. */
  int32_t editCarryOn;
} TestDriverControl;

/* Each count is advanced at the end of its call (collectsEntered at the start
 * of a collection); a test on another thread reads it with TestDriverCount,
 * and then also sees what the call recorded. */
typedef struct TestDriverRecord {
  int32_t collectsEntered;
  int32_t setPropertyCalls;
  int32_t initCalls;
  int32_t collectCalls;
  int32_t ioCalls;
  int32_t exitCalls;
  int32_t editCalls;
  int32_t customEditCalls;
  intptr_t editPeriod;
  int32_t dispatchCalls;
  void* dispatch;
  /* What SvrSetProperty saw: the counts and first texts of both arrays. */
  intptr_t texts1Count;
  intptr_t texts2Count;
  char texts1First[TEST_DRIVER_TEXT];
  char texts2First[TEST_DRIVER_TEXT];
  /* What SvrInitDevRun saw. */
  char deviceName[TEST_DRIVER_TEXT];
  char description[TEST_DRIVER_TEXT];
  intptr_t collectPeriod;
  intptr_t abiVersion;
  int32_t blobLength;
  int32_t blobFirst; /* the first int32 of the settings, 0 when shorter */
  intptr_t portKind;
  intptr_t portHandle;
  /* The last collection's input: channel count, states, numbers, texts. */
  intptr_t channelCount;
  int32_t inStates[TEST_DRIVER_CHANNELS];
  double inNumbers[TEST_DRIVER_CHANNELS];
  char inTexts[TEST_DRIVER_CHANNELS][TEST_DRIVER_TEXT];
  /* The last write's command and input numbers. */
  char command[TEST_DRIVER_TEXT];
  double ioNumbers[TEST_DRIVER_CHANNELS];
  /* The last history query: its result, the field names and types, rows
   * of column 1 and its first value. */
  int32_t callbackResult;
  int32_t historyResult;
  intptr_t historyFields;
  char historyFirstField[TEST_DRIVER_TEXT];
  char historySecondField[TEST_DRIVER_TEXT];
  int32_t historyTypes[4];
  intptr_t historyRows;
  double historyFirstValue;
} TestDriverRecord;

static inline int32_t TestDriverCount(const int32_t* counter) { return __atomic_load_n(counter, __ATOMIC_SEQ_CST); }
/* Sets or clears the hold of the collection while a driver call may read it. */
static inline void TestDriverSetHold(TestDriverControl* control, int32_t hold) {
  __atomic_store_n(&control->hold, hold, __ATOMIC_SEQ_CST);
}

#endif
