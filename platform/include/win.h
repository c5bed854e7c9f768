// The platform layer: include this one header.
#pragma once

#include "win/types.h"
#include "win/kernel.h"
#include "win/user.h"
#include "win/display.h"
#include "win/gdi.h"
#include "win/controls.h"
#include "win/scrollbar.h"
#include "win/combobox.h"
#include "win/icon.h"
#include "win/text.h"
#include "win/comm.h"
#include "win/resource.h"
#include "win/dialog.h"
#include "win/instance.h"
#include "win/menu.h"
#include "win/tray.h"
