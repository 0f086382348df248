#pragma once

// Points g_platform at the Windows services.
void UseWindowsPlatform();
