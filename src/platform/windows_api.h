// The Win32-shaped platform as the system's code sees it.
#pragma once

#include "platform/clock.h"
#include "platform/device_installation.h"
#include "platform/device_io.h"
#include "platform/events.h"
#include "platform/inf_file.h"
#include "platform/kernel_objects.h"
#include "platform/last_error.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/trace.h"
#include "platform/version.h"
#include "platform/win_types.h"
#include "platform/window_messages.h"
