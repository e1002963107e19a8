#pragma once

// The SENT configuration: which sensors a SENT monitor app listens to, which fast and slow
// channels each sends and how a raw value becomes a physical one; kept in an XML file
// ("SENT-Configuration", format version 2).

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TNuvoChannel;

enum ESentChannelType : std::uint8_t {
    ctSLOW = 0,
    ctFAST = 1,
    ctTICKTIME = 2,
    ctHIGH_LEVEL = 3,
    ctLOW_LEVEL = 4,
    ctFAST_SUB = 5,
    ctEXTERNAL = 6,
    ctSENSOR_SUPPLY = 7,
    ctCRC = 8,
    ctMSN = 9,
    ctCOUNTER = 10,
    ctSTATUS0 = 11,
    ctSTATUS1 = 12,
    ctUNKNOWN = 13,
};

enum ESentPrefixSign : std::uint8_t { SIGNED = 0, UNSIGNED = 1, ASCII = 2 };

class TqzSentChannelBase {
public:
    explicit TqzSentChannelBase(ESentChannelType type = ctUNKNOWN)
        : ChannelType(type)
    {
    }
    virtual ~TqzSentChannelBase() = default;
    ESentChannelType ChannelType;
};

class TqzSentChannel : public TqzSentChannelBase {
public:
    explicit TqzSentChannel(ESentChannelType type = ctUNKNOWN)
        : TqzSentChannelBase(type)
    {
    }
    ~TqzSentChannel() override { NuvoChannelRef = nullptr; }
    TNuvoChannel* NuvoChannelRef = nullptr; // not owned: the app channel built for this one
    ESentPrefixSign PrefixSign = SIGNED;
    QString Name;
    QString YUnit;
    double ScaleFactor = 1.0;
    double Offset = 0.0;
};

class TqzSentSlowChannel : public TqzSentChannel {
public:
    TqzSentSlowChannel()
        : TqzSentChannel(ctSLOW)
        , CRCChannel(std::make_unique<TqzSentChannel>(ctCRC))
    {
    }
    std::unique_ptr<TqzSentChannel> CRCChannel; // the CRC flag of this slow message
    int ChannelID = 0;
};

class TqzSentFastChannel;

class TqzSentFastSubChannel : public TqzSentChannel {
public:
    explicit TqzSentFastSubChannel(TqzSentFastChannel* parent)
        : TqzSentChannel(ctFAST_SUB)
        , ParentChannel(parent)
    {
    }
    TqzSentFastChannel* ParentChannel; // not owned
    int BitCount = 0;
    int StartBit = 0;
};

class TqzSentFastChannel : public TqzSentChannelBase {
public:
    TqzSentFastChannel()
        : TqzSentChannelBase(ctFAST)
    {
    }
    static constexpr std::uint32_t BitLength = 12;
    std::vector<std::unique_ptr<TqzSentFastSubChannel>> SubChannels;
    std::uint32_t ID = 0;
};

class TqzSentSensor {
public:
    // With the nine status channels.
    TqzSentSensor();

    std::function<void(TqzSentSensor* sender)> OnChangeSecureValue;
    int SensorID = 0;
    std::vector<std::unique_ptr<TqzSentChannelBase>> ChannelList;

    bool Secure() const { return m_secure; }
    void SetSecure(bool v);

    TqzSentChannel* TickTimeChannel() const { return statusChannel(ctTICKTIME); }
    TqzSentChannel* LowLevelChannel() const { return statusChannel(ctLOW_LEVEL); }
    TqzSentChannel* HighLevelChannel() const { return statusChannel(ctHIGH_LEVEL); }
    TqzSentChannel* SensorSupplyChannel() const { return statusChannel(ctSENSOR_SUPPLY); }
    TqzSentChannel* CRCChannel() const { return statusChannel(ctCRC); }
    TqzSentChannel* CountChannel() const { return statusChannel(ctCOUNTER); }
    TqzSentChannel* StatusChannelZERO() const { return statusChannel(ctSTATUS0); }
    TqzSentChannel* StatusChannelONE() const { return statusChannel(ctSTATUS1); }
    TqzSentChannel* MSNChannel() const { return statusChannel(ctMSN); }
    int FastChannelCount() const;
    // The fast channels in channel-list order (still owned by the sensor).
    const std::vector<TqzSentFastChannel*>& FastChannels();

private:
    TqzSentChannel* statusChannel(ESentChannelType type) const;

    bool m_secure = true;
    std::vector<TqzSentFastChannel*> m_fastChannels;
};

class TqzSentConfig {
public:
    static constexpr int ConfigVersion = 1;

    QString Description;
    QString Name = QStringLiteral("Sent-Konfig");
    std::vector<std::unique_ptr<TqzSentSensor>> SensorList;
    QString SensorType;
    const QString& FileName() const { return m_fileName; }

    // Errors of the XML layer and the file system raise.
    static bool SaveToFile(const QString& fileName, const TqzSentConfig& config);
    // False when the file does not exist or its version is not 1. An unreadable file (empty,
    // another document, a missing header element) raises. A sensor or channel lacking parts of
    // its description is taken as far as it goes, with a warning in the log.
    static bool LoadFromFile(const QString& fileName, TqzSentConfig& config);
    // The same for bytes in memory (fileName names them in messages).
    static bool LoadFromBytes(const QByteArray& bytes, const QString& fileName, TqzSentConfig& config);
    static bool CreateDefaultConfigFile(const QString& fileName);

    TqzSentSensor* FindSensorByID(int id) const;
    bool DeleteSensor(TqzSentSensor* sensor);
    bool DeleteChannel(const TqzSentSensor* sensor, const TqzSentChannelBase* channel);
    bool GetSlowChannelByID(int sensorId, int id, TqzSentSlowChannel*& res) const;

    // The text of a real number in the file: point, up to 15 significant digits, "NaN", "INF".
    static QString FloatText(double v);

private:
    QString m_fileName;
};
