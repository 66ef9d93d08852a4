/*
 * Gives a window the current language's font; a null window is ignored.
 */
#include "shell/LangFont.h"

#include <QWidget>

void ApplyLanguageFont(QWidget* window) {
    if (window) window->setFont(LanguageFont(LanguageId));
}
