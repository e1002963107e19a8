/*
 * Provides an object with text, integer, floating-point, boolean and enum properties for a
 * property view to show and edit. Access by property name goes through the meta-object to plain
 * getters and setters, which store a value without a range check or a change signal. A view
 * therefore has to read a property again to notice a change made elsewhere.
 */
#pragma once

// Fixture objects shown in the screenshots.

#include <QObject>
#include <QString>

namespace qzshots {

class ShotChannel : public QObject {
    Q_OBJECT
    Q_CLASSINFO("qz.category.Name", "Allgemein")
    Q_CLASSINFO("qz.category.Unit", "Allgemein")
    Q_CLASSINFO("qz.category.SampleRate", "Messung")
    Q_CLASSINFO("qz.category.Gain", "Messung")
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(QString Unit READ Unit WRITE SetUnit)
    Q_PROPERTY(int SampleRate READ SampleRate WRITE SetSampleRate)
    Q_PROPERTY(double Gain READ Gain WRITE SetGain)
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(TCoupling Coupling READ Coupling WRITE SetCoupling)
    Q_PROPERTY(QString Serial READ Serial)
public:
    // Q_ENUM registers the names, so a view can list the choices as text.
    enum TCoupling { cp_DC, cp_AC, cp_IEPE };
    Q_ENUM(TCoupling)
    QString Name() const { return m_name; }
    void SetName(const QString& v) { m_name = v; }
    QString Unit() const { return m_unit; }
    void SetUnit(const QString& v) { m_unit = v; }
    int SampleRate() const { return m_rate; }
    void SetSampleRate(int v) { m_rate = v; }
    double Gain() const { return m_gain; }
    void SetGain(double v) { m_gain = v; }
    bool Active() const { return m_active; }
    void SetActive(bool v) { m_active = v; }
    TCoupling Coupling() const { return m_coupling; }
    void SetCoupling(TCoupling v) { m_coupling = v; }
    // The property has no WRITE function, so setProperty() on it returns false.
    QString Serial() const { return QStringLiteral("A1-0042"); }

private:
    QString m_name = QStringLiteral("Beschleunigung X");
    QString m_unit = QStringLiteral("m/s²");
    int m_rate = 1000;
    double m_gain = 1.25;
    bool m_active = true;
    TCoupling m_coupling = cp_IEPE;
};

} // namespace qzshots
