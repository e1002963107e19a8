/*
 * Adds one to kitValue(), giving 2 with kit.cpp's value of 1.
 */
#include "base/base.h"
#include "platform/kit/kit.h"

int baseValue()
{
    return kitValue() + 1;
}
