#pragma once

// The locomotive monitoring app: the CAN logger of main version 5 under its own app id and name.

#include "qz/qzApps/core/qzNuvoRidEdeApp.h"

class TNuvoSarvikLocoMonApp : public TNuvoRidEdeAppV5 {
    Q_OBJECT
public:
    explicit TNuvoSarvikLocoMonApp(QObject* parent = nullptr);
    int GetMainVersion() const override { return 1; }

    static QString DisplayName() { return QStringLiteral("Classes 66,67,77"); }

    bool ReadSettings() override;
};
