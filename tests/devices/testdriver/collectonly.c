/* A driver that exports SvrCollectDevData and nothing else: every channel
 * of a pass gets the value 7 and state 3. */
#include "devices/DriverAbi.h"

__attribute__((visibility("default"))) int32_t SvrCollectDevData(VexoDriverContext* context, VexoIntArray* states,
                                                                  VexoDoubleArray* numbers, VexoTextArray* texts) {
  (void)context;
  (void)texts;
  for (intptr_t i = 0; i < states->count; ++i) {
    if (states->items[i] != VEXO_STATE_ASK) continue;
    states->items[i] = VEXO_STATE_VALUE;
    numbers->items[i] = 7.0;
  }
  return 0;
}
