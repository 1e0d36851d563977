/* The driver of the device benchmark: every channel of a pass gets a new
 * value (the pass number plus the channel index, within 0 to 5000) with
 * state 3. Written against the driver interface header only. */
#include "devices/DriverAbi.h"

static int32_t g_pass;

__attribute__((visibility("default"))) int32_t SvrCollectDevData(VexoDriverContext* context, VexoIntArray* states,
                                                                  VexoDoubleArray* numbers, VexoTextArray* texts) {
  (void)context;
  (void)texts;
  ++g_pass;
  for (intptr_t i = 0; i < states->count; ++i) {
    if (states->items[i] != VEXO_STATE_ASK) continue;
    states->items[i] = VEXO_STATE_VALUE;
    numbers->items[i] = (double)((g_pass + i) % 5000);
  }
  return 0;
}
