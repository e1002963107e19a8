#pragma once

// Objects that navigation nodes point to in the tests.

#include "base/qzManagedObjects.h"
#include "base/qzPersistent.h"

class NavDevice : public TPersistent {
    Q_OBJECT
};

class SharedChannel : public TManagedObject {
    Q_OBJECT
};
