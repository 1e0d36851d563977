// The classes of user windows in both persistent forms: the factory's type
// codes of every folder's graphic classes and the archive's class records,
// with those of this folder (the sub-window object, the menu item).
#pragma once

// Registers them all, trying each so that every refusal is reported on
// standard error by class and code; false when any was refused: the program
// must not start then. Running it again changes nothing.
[[nodiscard]] bool RegisterRuntimeClasses();
