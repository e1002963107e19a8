#pragma once

// The comparable method delegate for events whose handlers are compared, removed by value or
// kept in order: qz::Method<R(Args...)>, made with qz::bind<&C::m>(obj), Method<...>::of(obj,
// &C::m) or from any callable. Plain std::function serves every other event.

#include "base/qzMethod.h"
