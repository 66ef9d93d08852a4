#include "draw/DrawObj.h"

#include "draw/DrawRecord.h"

#include <QtGlobal>

#include <cstring>
#include <limits>

void InitDrawObj(TDrawObj& obj) {
    obj = TDrawObj{};
}

// Where long double is the x87 80-bit format (little-endian), its first ten bytes are the
// stored form itself: a copy, not a conversion, on the path that loads every sample.
constexpr bool NativeExtended = std::numeric_limits<long double>::digits == 64 &&
                                std::numeric_limits<long double>::max_exponent == 16384 &&
                                Q_BYTE_ORDER == Q_LITTLE_ENDIAN && sizeof(long double) >= 10;

TExtended& TExtended::operator=(long double value) {
    if constexpr (NativeExtended) std::memcpy(FBytes.data(), &value, 10);
    else EncodeExtended(value, FBytes.data());
    return *this;
}

TExtended::operator long double() const {
    if constexpr (NativeExtended) {
        long double value = 0;
        std::memcpy(&value, FBytes.data(), 10);
        return value;
    }
    return DecodeExtended(FBytes.data());
}
