#pragma once

// What the I/O module tests share: a module of a model on a pty pair with the simulator behind it,
// the logger's lines, and the port list of the scan set to the test's own ports.

#include "../device_test_helpers.h"
#include "qz/qzDevices/core/pindle/qzPindleModels.h"
#include "qz/qzDevices/core/pindle/qzPindleUtils.h"
#include "qz/qzDevices/core/pindle/qzSerialPorts.h"
#include "support/pindlesim/pindleSimClient.h"

#include <QStringList>

#include <memory>

#include <gtest/gtest.h>

namespace pindletest {

// A transport on the client end of the line, with a shorter time-out where a test waits for it.
inline std::unique_ptr<TPindleCommunicationSerialEx> transportOn(const QString& port)
{
    auto comm = std::make_unique<TPindleCommunicationSerialEx>();
    comm->Serial()->setPortName(port);
    return comm;
}

// A model object connected to a simulated module of a model code.
template <typename T> struct ModuleOnLine {
    qztest::SimulatedModule sim;
    std::unique_ptr<T> device;

    void start(const QString& model, const QByteArray& config = {})
    {
        ASSERT_TRUE(sim.start(model, config)) << sim.line.error().toStdString() << sim.module.error().toStdString();
        device = std::make_unique<T>();
        device->SetComm(transportOn(sim.port()));
        ASSERT_TRUE(device->Connect());
    }
    QStringList received() const { return sim.module.received(); }
    void clearReceived() { sim.module.clearReceived(); }
};

} // namespace pindletest
