// The shell's string conversion that the system's settings use.
#pragma once

#include "platform/win_types.h"

// An optional sign and the decimal digits that follow; 0 when there is no digit.
int StrToIntA(LPCSTR text);
