/*
 * Declares kitValue(), the number that baseValue() in base.cpp adds to.
 */
#pragma once

int kitValue();
