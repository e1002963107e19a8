/*
 * Declares baseValue(), which base.cpp computes from kitValue() in the kit folder.
 */
#pragma once

int baseValue();
