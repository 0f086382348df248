#pragma once
// The overlay's Windows side: the Direct3D 11 renderer on the game's device
// and the window-message hook on the game window's thread.
#include <windows.h>

#include "overlay/overlay.h"

// The overlay backend of the DLL.
OverlayBackend Dx11OverlayBackend();

// The thread that created the game window: a top-level window of this
// process of class "Battlefield 3", else one titled "Battlefield 3" and the
// trademark sign. 0 when there is none.
DWORD FindGameWindowThread();

// Installs the WH_GETMESSAGE hook procedure of module on the game window's
// thread; the handle, or null with the failure logged.
HHOOK InstallMessageHook(HMODULE module);

// The WH_GETMESSAGE hook procedure: queues each retrieved message for the
// GUI while the game takes input, then hands it on to the next hook.
LRESULT CALLBACK MessageHookProc(int code, WPARAM wParam, LPARAM lParam);
