#include "draw/DrawObj.h"

#include "draw/DrawRecord.h"

void InitDrawObj(TDrawObj& obj) {
    obj = TDrawObj{};
}

TExtended& TExtended::operator=(long double value) {
    EncodeExtended(value, FBytes.data());
    return *this;
}

TExtended::operator long double() const { return DecodeExtended(FBytes.data()); }
