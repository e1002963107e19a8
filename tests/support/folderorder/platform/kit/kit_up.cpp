/*
 * Defines kitValue() through baseValue(), so platform code here depends on base.
 */
#include "base/base.h"
#include "platform/kit/kit.h"

int kitValue()
{
    return baseValue();
}
