// The Win32-shaped platform as the system's code sees it.
#pragma once

#include "platform/clock.h"
#include "platform/kernel/device_io.h"
#include "platform/kernel/events.h"
#include "platform/kernel/kernel_objects.h"
#include "platform/last_error.h"
#include "platform/messages/window_messages.h"
#include "platform/registry/registry.h"
#include "platform/services/services.h"
#include "platform/setup/device_installation.h"
#include "platform/setup/inf_file.h"
#include "platform/trace.h"
#include "platform/version.h"
#include "platform/win_types.h"
