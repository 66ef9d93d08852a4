#include "draw/DrawObj.h"

void InitDrawObj(TDrawObj& obj) {
    obj = TDrawObj{};
}
