#include "shell/DocBase.h"

C0DocBase::~C0DocBase() = default;
C0DocWnd::~C0DocWnd() = default;
