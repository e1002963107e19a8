#pragma once

// The channels an app delivers: name, unit, comment, scaling, offset, type and whether the channel
// is active and streamed. The live-data handler binds a measurement variable to each active
// channel; the channel then follows the variable's renames and deletion.

#include "base/qzPersistent.h"
#include "qz/qzData/qzVariable.h"
#include "qz/qzDevices/core/devices/qzNuvoDevicesTypes.h"

#include <QObject>
#include <QString>

class TNuvoApp;

class TNuvoChannel : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(qzDevices::TNuvoChannelType ChannelType READ ChannelType WRITE SetChannelType)
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(QString Comment READ Comment WRITE SetComment)
    Q_PROPERTY(QString yUnit READ yUnit WRITE SetyUnit)
    Q_PROPERTY(double ScalingFactor READ ScalingFactor WRITE SetScalingFactor)
    Q_PROPERTY(double Offset READ Offset WRITE SetOffset)
    Q_PROPERTY(bool Active READ Active WRITE SetActive)

public:
    explicit TNuvoChannel(QObject* parent = nullptr);
    ~TNuvoChannel() override;

    TNuvoChannelType ChannelType() const { return m_type; }
    void SetChannelType(TNuvoChannelType v);
    const QString& Name() const { return m_name; }
    void SetName(const QString& v);
    const QString& Comment() const { return m_comment; }
    void SetComment(const QString& v);
    const QString& yUnit() const { return m_yUnit; }
    void SetyUnit(const QString& v);
    double ScalingFactor() const { return m_scalingFactor; }
    void SetScalingFactor(double v);
    double Offset() const { return m_offset; }
    void SetOffset(double v);
    bool Active() const { return m_active; }
    void SetActive(bool v);
    bool Streaming() const { return m_streaming; }
    void SetStreaming(bool v);

    // The bound variable (not owned: the live-data handler owns it); null when none.
    TqzVariableBase* Data() const { return m_data; }
    void SetData(TqzVariableBase* v);

    // Copies unit, name and comment to the bound variable and tells its handlers once.
    virtual void Update();

signals:
    // A property of the channel changed.
    void changed();

protected:
    void AssignTo(TPersistent* dest) const override;

private:
    void variableChanged(TqzVariableBase* sender, TqzVariableChangeAction action);
    void touch();

    QString m_name;
    QString m_comment;
    QString m_yUnit = QStringLiteral("V");
    double m_scalingFactor = 1;
    double m_offset = 0;
    TqzVariableBase* m_data = nullptr; // not owned
    TNuvoChannelType m_type = sctAnalogInput;
    bool m_active = true;
    bool m_streaming = true;
};

class TNuvoChannels : public TCollection {
    Q_OBJECT
public:
    // A collection of TNuvoChannel items, or of the items the factory makes.
    explicit TNuvoChannels(QObject* parent = nullptr);
    TNuvoChannels(ItemFactory factory, QObject* parent);

    TNuvoApp* App() const { return m_app; }
    void SetApp(TNuvoApp* app) { m_app = app; }

    TNuvoChannel* Items(int index) const;
    TNuvoChannel* Add();
    void Delete(int index);
    void Clear();
    // Assigns the given channel's properties to the channel at the index.
    void SetItem(int index, const TNuvoChannel* item);
    // The last channel whose name equals the text without regard to case; null when none.
    TNuvoChannel* IndexOf(const QString& name) const;

signals:
    void channelAdded(int index);
    void channelRemoved(int index);
    void channelChanged(int index);

private:
    void watch(TNuvoChannel* ch);

    TNuvoApp* m_app = nullptr; // not owned: the owning app
};
