/*
 * Supplies the constant 1 on which baseValue() in base.cpp builds.
 */
#include "kit.h"

int kitValue()
{
    return 1;
}
