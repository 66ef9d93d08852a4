#include "platform/CopyDataWire.h"
