/*
 * Loads the media module at most once through std::call_once and hands out the handle or the first
 * failure's text.
 */
#include "base/MediaLoader.h"

#include "base/Lang.h"

#include <dlfcn.h>
#include <mutex>

namespace {

std::once_flag g_once;
void* g_handle = nullptr;
QString g_error;

void load() {
    const QByteArray beside = (ProgramFolder() + QStringLiteral("/libchalkon_media.so")).toLocal8Bit();
    g_handle = dlopen(beside.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!g_handle) {
        // Taken before the second dlopen, whose own outcome would replace dlerror's text.
        g_error = QString::fromLocal8Bit(dlerror());
        g_handle = dlopen("libchalkon_media.so", RTLD_NOW | RTLD_LOCAL);
    }
    if (g_handle) g_error.clear();
}

} // namespace

void* MediaModule() {
    std::call_once(g_once, load);
    return g_handle;
}

QString MediaModuleError() {
    MediaModule();
    return g_error;
}
