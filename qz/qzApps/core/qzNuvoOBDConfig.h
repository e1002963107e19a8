#pragma once

// OBD2 signal lists of the CAN logger: the parameters (mode 01 PIDs) a bus in OBD2 mode polls,
// with formula and scaling, and their XML file (an object-store document "travenor-OBD2",
// format version 2: "description", "config_version", and "live_signals" mode_id="01" with one
// "signal" pid="0x0C" element per PID of mode 1).
//
// Minimum and maximum are written as numbers and read back as the numbers written (whole-number
// texts of older files still load). A "pid" that is no integer makes the load fail with
// EConvertError, whose message names it.

#include "base/qzPersistent.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class TqzOBDPid : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(int PID READ PID WRITE SetPID)
    Q_PROPERTY(uint BitCount READ BitCount WRITE SetBitCount)
    Q_PROPERTY(float MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(float MaxValue READ MaxValue WRITE SetMaxValue)
    Q_PROPERTY(QString PIDUnit READ PIDUnit WRITE SetPIDUnit)
    Q_PROPERTY(bool BitEncoded READ BitEncoded WRITE SetBitEncoded)
    Q_PROPERTY(QString BitMask READ BitMask WRITE SetBitMask)
    Q_PROPERTY(double ScaleFactor READ ScaleFactor WRITE SetScaleFactor)
    Q_PROPERTY(double Offset READ Offset WRITE SetOffset)
    Q_PROPERTY(QString Formula READ Formula WRITE SetFormula)
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(QString DescriptionName READ DescriptionName WRITE SetDescriptionName)
public:
    explicit TqzOBDPid(uint16_t modeId, QObject* parent = nullptr);
    TqzOBDPid(uint16_t modeId, int pid, uint bitCount, float minValue, float maxValue, const QString& unit,
        bool bitEncoded, const QString& bitMask, double scaleFactor, double offset, const QString& formula,
        const QString& name, const QString& descriptionName, QObject* parent = nullptr);

    int PID() const { return m_pid; }
    void SetPID(int v) { m_pid = v; }
    uint BitCount() const { return m_bitCount; }
    void SetBitCount(uint v) { m_bitCount = v; }
    float MinValue() const { return m_min; }
    void SetMinValue(float v) { m_min = v; }
    float MaxValue() const { return m_max; }
    void SetMaxValue(float v) { m_max = v; }
    const QString& PIDUnit() const { return m_unit; }
    void SetPIDUnit(const QString& v) { m_unit = v; }
    bool BitEncoded() const { return m_bitEncoded; }
    void SetBitEncoded(bool v) { m_bitEncoded = v; }
    // Not written to the file.
    const QString& BitMask() const { return m_bitMask; }
    void SetBitMask(const QString& v) { m_bitMask = v; }
    double ScaleFactor() const { return m_scale; }
    void SetScaleFactor(double v) { m_scale = v; }
    double Offset() const { return m_offset; }
    void SetOffset(double v) { m_offset = v; }
    const QString& Formula() const { return m_formula; }
    void SetFormula(const QString& v) { m_formula = v; }
    const QString& Name() const { return m_name; }
    void SetName(const QString& v) { m_name = v; }
    const QString& DescriptionName() const { return m_description; }
    void SetDescriptionName(const QString& v) { m_description = v; }
    uint16_t ModeID() const { return m_mode; }

private:
    int m_pid = 0;
    uint m_bitCount = 0;
    float m_min = 0;
    float m_max = 0;
    QString m_unit = QStringLiteral("-");
    bool m_bitEncoded = false;
    QString m_bitMask;
    double m_scale = 1.0;
    double m_offset = 0;
    QString m_formula = QStringLiteral("-");
    QString m_name = QStringLiteral("NewSignal");
    QString m_description = QStringLiteral("NewSignal");
    uint16_t m_mode;
};

class TqzOBDConfigBase : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(int Version READ Version WRITE SetVersion)
    Q_PROPERTY(QString Description READ Description WRITE SetDescription)
public:
    explicit TqzOBDConfigBase(QObject* parent = nullptr);
    ~TqzOBDConfigBase() override;

    uint16_t Version() const { return m_version; }
    void SetVersion(int v) { m_version = uint16_t(v); }
    const QString& Description() const { return m_description; }
    void SetDescription(const QString& v) { m_description = v; }
    bool IsModified() const { return m_modified; }

    void AddPID(std::unique_ptr<TqzOBDPid> item);
    void RemovePID(TqzOBDPid* item);
    void RemoveByIndex(int index);
    // ERangeError outside 0 .. count - 1.
    TqzOBDPid* GetPID(int index) const;
    int GetPIDCount() const { return m_items.Count(); }
    // Whether an item has that PID (whatever its mode).
    bool ContainsPID(int pid) const;
    // The list as its file's text; empty when it cannot be made.
    QString AsText() const;

    // The integer of "config_version"; -1 when the file is missing or the text is no integer.
    static int GetConfigVersion(const QString& path);
    // A new list from the file; null when it is missing or its configuration version is not 1.
    // Raises for a file that is no list file and for a "pid" that is no integer.
    static std::unique_ptr<TqzOBDConfigBase> LoadFromFile(const QString& path);
    static std::unique_ptr<TqzOBDConfigBase> LoadFromString(const QString& text);
    // The file's bytes (UTF-8 XML); raises when the list cannot be written.
    static QByteArray SaveToBytes(const TqzOBDConfigBase& list);
    // Writes the file atomically; true, or raises.
    static bool SaveToFile(const QString& path, const TqzOBDConfigBase& list);

    std::function<void(QObject* Sender)> OnChanged;

protected:
    void changed();
    void clearModified() { m_modified = false; }

private:
    uint16_t m_version = 0;
    QString m_description;
    bool m_modified = false;
    TObjectList<TqzOBDPid> m_items;
};

class TqzOBDConfigV1 : public TqzOBDConfigBase {
    Q_OBJECT
public:
    explicit TqzOBDConfigV1(QObject* parent = nullptr);

private:
    friend class TqzOBDConfigBase;
};
