// The group-history query that the system callback hands to drivers: the
// stored history of a data group on the run's data centre and run database,
// delivered as read-only C views that the driver releases.
#pragma once

#include "devices/DriverAbi.h"

int32_t DriverGroupHistoryQuery(const char* group, double start, double end, VexoTextArray* names,
                                VexoIntArray* types, VexoValueColumns* columns);
