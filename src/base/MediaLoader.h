#pragma once
// The media module (libchalkon_media.so, beside the program) holds the code that needs the
// FFmpeg libraries. It is loaded on first use, never at start-up: loading FFmpeg costs a
// hundred shared libraries and their initialisers.
#include <QString>

// The loaded module's handle (dlopen), or null when it cannot be loaded; the reason is then in
// MediaModuleError(). Looks beside the program first, then on the library path. Loaded once
// per process and kept.
void* MediaModule();
QString MediaModuleError();
