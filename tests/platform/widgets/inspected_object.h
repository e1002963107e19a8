/*
 * Provides an object whose properties are read and written through Qt's meta-object system: text,
 * numbers, a flag, an enum, a list, and a nested object with a property of its own. Two properties
 * have no setter, one is marked not designable, and class infos sort three into categories. No
 * property has a notify signal, so a changed value has to be read again to be seen.
 */
#pragma once

// A test object with a property of every kind the inspector edits.

#include "base/qzException.h"

#include <QObject>

class InspectedSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Port READ Port WRITE SetPort)
public:
    int Port() const { return m_port; }
    void SetPort(int v) { m_port = v; }

private:
    int m_port = 5025;
};

class InspectedObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("qz.category.Caption", "Allgemein")
    Q_CLASSINFO("qz.category.Count", "Allgemein")
    Q_CLASSINFO("qz.category.Gain", "Messung")
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int Count READ Count WRITE SetCount)
    Q_PROPERTY(double Gain READ Gain WRITE SetGain)
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(TMode Mode READ Mode WRITE SetMode)
    Q_PROPERTY(qint64 Total READ Total WRITE SetTotal)
    Q_PROPERTY(QString Serial READ Serial)
    Q_PROPERTY(int Secret READ Secret WRITE SetSecret DESIGNABLE false)
    Q_PROPERTY(QStringList Tags READ Tags WRITE SetTags)
    Q_PROPERTY(InspectedSettings* Settings READ Settings)
public:
    // Q_ENUM registers the key names, so "md_single" can be looked up from the value 1.
    enum TMode { md_off, md_single, md_continuous };
    Q_ENUM(TMode)

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& v) { m_caption = v; }
    int Count() const { return m_count; }
    // Refuses negative counts the way a model's setter does.
    void SetCount(int v)
    {
        // Thrown before the assignment, so SetCount(-1) leaves the old count in place.
        if (v < 0)
            throw qz::ERangeError(QStringLiteral("Anzahl darf nicht negativ sein"));
        m_count = v;
    }
    double Gain() const { return m_gain; }
    void SetGain(double v) { m_gain = v; }
    bool Active() const { return m_active; }
    void SetActive(bool v) { m_active = v; }
    TMode Mode() const { return m_mode; }
    void SetMode(TMode v) { m_mode = v; }
    qint64 Total() const { return m_total; }
    void SetTotal(qint64 v) { m_total = v; }
    QString Serial() const { return QStringLiteral("A1-0042"); }
    int Secret() const { return m_secret; }
    void SetSecret(int v) { m_secret = v; }
    QStringList Tags() const { return m_tags; }
    void SetTags(const QStringList& v) { m_tags = v; }
    // Points to a member, so it is never null and lives as long as this object; callers must not
    // delete it.
    InspectedSettings* Settings() { return &m_settings; }

private:
    QString m_caption = QStringLiteral("Kanal 1");
    int m_count = 3;
    double m_gain = 1.5;
    bool m_active = false;
    TMode m_mode = md_single;
    // Beyond 32 bits (the int maximum is 2147483647), so an editor that goes through int would
    // spoil it.
    qint64 m_total = 10'000'000'000LL;
    int m_secret = 7;
    QStringList m_tags { QStringLiteral("a"), QStringLiteral("b") };
    InspectedSettings m_settings;
};
