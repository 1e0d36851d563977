/*
 * Puts a used settings value back to its defaults for another query.
 */
#include "storage/QuerySettings.h"

void QuerySettings::ResetDefaults() {
  flags = kDefaultFlags;
  maxRecords = kDefaultMaxRecords;
  matchCount = 0;
  interval = 0.0f;
  noInterval = 0;
}
