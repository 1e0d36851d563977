// Registers the curve classes of this folder with the graphic object factory
// (idempotent). The shell calls it once at start-up.
#pragma once

void RegisterCurveClasses();
