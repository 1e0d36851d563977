// Registers the curve classes of this folder with the graphic object factory
// (idempotent), in both persistent forms. The shell calls it once at
// start-up and does not start when it answers false (each refusal is
// reported on standard error).
#pragma once

[[nodiscard]] bool RegisterCurveClasses();
