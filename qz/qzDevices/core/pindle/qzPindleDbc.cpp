/*
 * Builds the DBC text of each module model from signal tables written into the code. Each public
 * function creates a local Dbc, which starts with the header on request, and then adds its
 * messages one after another; the finished text is returned as a copy. Only the ids come from the
 * caller, while names, bit positions, scaling and ranges are fixed per model. The order of the
 * calls is the order of the messages in the text, and no function keeps state between calls.
 */
#include "qz/qzDevices/core/pindle/qzPindleDbc.h"

#include <QStringList>

#include <initializer_list>

namespace qz::pindle {

namespace {

// One signal line. The numbers are kept as the text the line carries.
struct Sig {
    const char* name;
    // Where the signal starts depends on the byte order in orderSign. With "1" (little endian) it
    // is the lowest bit, so 16 with length 16 covers bytes 2 and 3. With "0" (big endian) it is
    // the highest bit, so 7 with length 16 covers bytes 0 and 1, high byte first.
    int start;
    int length;
    const char* orderSign; // "1+", "1-", "0+", "0-"
    // A reader of the DBC computes raw * factor + offset: with factor 0.25 and offset 0, a raw
    // value of 100 means 25.
    const char* factor;
    const char* offset;
    // By DBC convention, equal limits such as 0 and 0 state no range; they do not restrict the
    // value to 0.
    const char* min;
    const char* max;
    const char* unit; // UTF-8
    // Stays the last field so that a table row can leave it out and get two blanks.
    bool oneBlank = false; // one blank before the node name instead of two
};

// Makes the last entry of a table row readable; it stands for oneBlank = true.
constexpr bool One = true;

class Dbc {
public:
    // Without the header the text begins directly with the first BO_ line, so it can be appended
    // to a text that already has one.
    explicit Dbc(bool includeHeader)
    {
        if (includeHeader)
            m_text = DbcHeader();
    }

    // The length is the payload in bytes, while the signals count in bits. Nothing is checked
    // here, so each table has to fit its message: a signal at bit 56 with 8 bits ends at bit 64
    // and therefore needs all 8 bytes.
    void message(uint32_t id, const char* name, int length, std::initializer_list<Sig> sigs)
    {
        line(QStringLiteral("BO_ %1 %2: %3 Vector__XXX").arg(id).arg(QLatin1String(name)).arg(length));
        for (const Sig& s : sigs) {
            // The first three arg() calls fill %1 to %3 one by one, the last one fills %4 to %9 in
            // a single pass. For DOut_2 this gives: SG_ DOut_2 : 1|1@1+ (1,0) [0|1] "" followed by
            // the node name. Only the unit goes through fromUtf8(), because the degree sign is not
            // ASCII.
            line(QStringLiteral(" SG_ %1 : %2|%3@%4 (%5,%6) [%7|%8] \"%9\"")
                     .arg(QLatin1String(s.name))
                     .arg(s.start)
                     .arg(s.length)
                     .arg(QLatin1String(s.orderSign), QLatin1String(s.factor), QLatin1String(s.offset),
                         QLatin1String(s.min), QLatin1String(s.max), QString::fromUtf8(s.unit))
                + QLatin1String(s.oneBlank ? " Vector__XXX" : "  Vector__XXX"));
        }
        // An empty text leaves just the CR LF, the blank line that ends the message block.
        line({});
    }

    const QString& text() const { return m_text; }

private:
    void line(const QString& s)
    {
        m_text += s;
        m_text += QLatin1String("\r\n");
    }

    QString m_text;
};

// Module information: the same message in the Krell and the Vamo5 models.
void modulInfo(Dbc& dbc, uint32_t id)
{
    // The five signals fill the 64 bits without a gap: byte 0, then the 32 bits from bit 8 to 39,
    // then one byte each at 40, 48 and 56. Widening one of them would make it overlap its
    // neighbour.
    dbc.message(id, "Modul_Info_Get", 8,
        {
            { "TypSerial", 8, 32, "1+", "1", "0", "0", "0", "", One },
            { "Baujahr", 0, 8, "1+", "1", "0", "0", "255", "" },
            { "FIRMWARE_MINOR", 56, 8, "1+", "1", "0", "0", "255", "" },
            { "FIRMWARE_MIDDLE", 48, 8, "1+", "1", "0", "0", "255", "" },
            { "FIRMWARE_MAJOR", 40, 8, "1+", "1", "0", "0", "255", "" },
        });
}

} // namespace

// Ends with an empty line, so a BO_ line can follow directly. The line ends match those of
// Dbc::line(), which keeps the whole text uniform.
QString DbcHeader()
{
    return QStringLiteral("VERSION \"\"\r\n\r\nNS_:\r\n\r\n\r\nBS_:\r\n\r\nBU_:\r\n\r\n");
}

QString Analog8Dbc(bool includeHeader, const CommonDbcIds& ids, EAnalog8ModulType type)
{
    Dbc dbc(includeHeader);
    // The type decides each message separately. mtVamo3 gets currents in both, mtVamo1 gets
    // voltages in both, and any other type falls into both else branches: voltages on inputs 1 to
    // 4 and currents on 5 to 8.
    if (type == mtVamo3) {
        dbc.message(ids.MsgID_1234, "ADC_1_2_3_4", 8,
            {
                { "Current_1", 0, 16, "1-", "0.001", "0", "0", "0", "mA" },
                { "Current_2", 16, 16, "1-", "0.001", "0", "0", "0", "mA" },
                { "Current_3", 32, 16, "1-", "0.001", "0", "0", "0", "mA" },
                { "Current_4", 48, 16, "1-", "0.001", "0", "0", "0", "mA" },
            });
    } else {
        dbc.message(ids.MsgID_1234, "ADC_1_2_3_4", 8,
            {
                { "Voltage_1", 0, 16, "1-", "0.001", "0", "0", "0", "V" },
                { "Voltage_2", 16, 16, "1-", "0.001", "0", "0", "0", "V" },
                { "Voltage_3", 32, 16, "1-", "0.001", "0", "0", "0", "V" },
                { "Voltage_4", 48, 16, "1-", "0.001", "0", "0", "0", "V" },
            });
    }
    // The scaling depends on the message, not on the type: here a raw 1234 reads 12.34, in the
    // first message 1.234.
    if (type == mtVamo1) {
        dbc.message(ids.MsgID_5678, "ADC_5_6_7_8", 8,
            {
                { "Voltage_5", 0, 16, "1-", "0.01", "0", "0", "0", "V" },
                { "Voltage_6", 16, 16, "1-", "0.01", "0", "0", "0", "V" },
                { "Voltage_7", 32, 16, "1-", "0.01", "0", "0", "0", "V" },
                { "Voltage_8", 48, 16, "1-", "0.01", "0", "0", "0", "V" },
            });
    } else {
        dbc.message(ids.MsgID_5678, "ADC_5_6_7_8", 8,
            {
                { "Current_5", 0, 16, "1-", "0.01", "0", "0", "0", "mA" },
                { "Current_6", 16, 16, "1-", "0.01", "0", "0", "0", "mA" },
                { "Current_7", 32, 16, "1-", "0.01", "0", "0", "0", "mA" },
                { "Current_8", 48, 16, "1-", "0.01", "0", "0", "0", "mA" },
            });
    }
    return dbc.text();
}

QString Vamo4Dbc(bool includeHeader, const CommonDbcIds& ids)
{
    Dbc dbc(includeHeader);
    // Each temperature uses the lower 14 bits of its own 16-bit word, and the two bits above
    // belong to no signal. The upper limit follows from the width: the largest signed 14-bit value
    // is 8191, and 8191 * 0.25 = 2047.75.
    dbc.message(ids.MsgID_1234, "PindleVamo4_TC_01_02_03_04", 8,
        {
            { "Temperature_1", 0, 14, "1-", "0.25", "0", "-156", "2047.75", "°C" },
            { "Temperature_2", 16, 14, "1-", "0.25", "0", "-156", "2047.75", "°C" },
            { "Temperature_3", 32, 14, "1-", "0.25", "0", "-156", "2047.75", "°C" },
            { "Temperature_4", 48, 14, "1-", "0.25", "0", "-156", "2047.75", "°C" },
        });
    dbc.message(ids.MsgID_5678, "PindleVamo4_TC_05_06_07_08", 8,
        {
            { "Temperature_5", 0, 14, "1-", "0.25", "0", "-156", "2047.75", "°C" },
            { "Temperature_6", 16, 14, "1-", "0.25", "0", "-156", "2047.75", "°C" },
            { "Temperature_7", 32, 14, "1-", "0.25", "0", "-156", "2047.75", "°C" },
            { "Temperature_8", 48, 14, "1-", "0.25", "0", "-156", "2047.75", "°C" },
        });
    return dbc.text();
}

QString KrellDbc(bool includeHeader, const CommonDbcIds& ids, uint32_t idDigitalIn, uint32_t idRelaisOut)
{
    Dbc dbc(includeHeader);
    // The signals are listed from the highest input down, but their place in the payload comes
    // from the start bit alone: Voltage_1 is still the first word.
    dbc.message(ids.MsgID_1234, "ADC_1_2_3_4_Get", 8,
        {
            { "Voltage_4", 48, 16, "1-", "0.01", "0", "0", "0", "V", One },
            { "Voltage_3", 32, 16, "1-", "0.01", "0", "0", "0", "V" },
            { "Voltage_2", 16, 16, "1-", "0.01", "0", "0", "0", "V" },
            { "Voltage_1", 0, 16, "1-", "0.01", "0", "0", "0", "V" },
        });
    dbc.message(ids.MsgID_5678, "ADC_5_6_7_8_Get", 8,
        {
            { "Voltage_5", 0, 16, "1-", "0.01", "0", "0", "0", "V" },
            { "Temperatur", 16, 16, "1-", "0.1", "0", "0", "0", "°C" },
            { "Resistance", 32, 16, "1-", "0.1", "0", "-3276.8", "3276.7", "Ohm" },
        });
    modulInfo(dbc, ids.ID_ModulInfo);
    // Both directions share one two-byte message, inputs in byte 0 and outputs in byte 1.
    dbc.message(idDigitalIn, "Digital_IO_Get", 2,
        {
            { "Digital_OUT", 8, 8, "1-", "1", "0", "-128", "127", "", One },
            { "Digital_IN", 0, 8, "1+", "1", "0", "0", "255", "" },
        });
    // The watchdog time is one unsigned byte in tenths of a second, hence its limit: 255 * 0.1 =
    // 25.5.
    dbc.message(ids.ID_ModulStatus, "Modul_Status_Get", 8,
        {
            { "RTD_RollingCounter", 8, 8, "1+", "1", "0", "0", "255", "", One },
            { "Modul_Status", 48, 16, "1+", "1", "0", "0", "65535", "" },
            { "Digital_Out_Watchdog", 16, 8, "1+", "0.1", "0", "0", "25.5", "sec" },
            { "ADC_RollingCounter", 0, 8, "1+", "1", "0", "0", "255", "" },
        });
    // A relay output is one bit that is set or not: unsigned, so that a set bit reads 1 (as
    // signed one-bit values it would read -1, outside the range 0 to 1).
    dbc.message(idRelaisOut, "Digital_Out_Set", 1,
        {
            { "DOut_3", 2, 1, "1+", "1", "0", "0", "1", "", One },
            { "DOut_2", 1, 1, "1+", "1", "0", "0", "1", "" },
            { "DOut_1", 0, 1, "1+", "1", "0", "0", "1", "" },
        });
    return dbc.text();
}

QString Vamo5Dbc(bool includeHeader, const CommonDbcIds& ids)
{
    Dbc dbc(includeHeader);
    dbc.message(ids.MsgID_1234, "Temperatur_1_2_3_4", 8,
        {
            { "Temperature_4", 48, 16, "1-", "0.1", "0", "0", "3276.7", "°C" },
            { "Temperature_3", 32, 16, "1-", "0.1", "0", "0", "3276.7", "°C" },
            { "Temperature_2", 16, 16, "1-", "0.1", "0", "0", "3276.7", "°C" },
            { "Temperature_1", 0, 16, "1-", "0.1", "0", "0", "3276.7", "°C" },
        });
    // Same word layout as the temperatures, with the names counting from 1 again. The limits are
    // the full signed 16-bit range times 0.1.
    dbc.message(ids.MsgID_5678, "Resistance_5_6_7_8", 8,
        {
            { "Resistance_4", 48, 16, "1-", "0.1", "0", "-3276.8", "3276.7", "Ohm" },
            { "Resistance_3", 32, 16, "1-", "0.1", "0", "-3276.8", "3276.7", "Ohm" },
            { "Resistance_2", 16, 16, "1-", "0.1", "0", "-3276.8", "3276.7", "Ohm" },
            { "Resistance_1", 0, 16, "1-", "0.1", "0", "-3276.8", "3276.7", "Ohm" },
        });
    modulInfo(dbc, ids.ID_ModulInfo);
    dbc.message(ids.ID_ModulStatus, "Modul_Status", 8,
        {
            { "RTD_Modul_Status", 48, 16, "1+", "1", "0", "0", "65535", "", One },
            { "RTD_Rollercounter", 0, 8, "1+", "1", "0", "0", "255", "" },
        });
    return dbc.text();
}

QString PowletDbc(bool includeHeader, const CommonDbcIds& ids, uint32_t idPowletStatus)
{
    Dbc dbc(includeHeader);
    // The measured values are big endian, unlike those of the other models: start bits 7, 23 and
    // 39 place them in bytes 0-1, 2-3 and 4-5. Bytes 04 D2 in front are 1234, so 12.34 V. Byte 6
    // belongs to no signal and the CRC is byte 7.
    dbc.message(ids.MsgID_1234, "Values_1_2_3_4", 8,
        {
            { "CRC", 56, 8, "1+", "1", "0", "0", "255", "", One },
            { "Power_Supply_Voltage", 7, 16, "0-", "0.01", "0", "-327.68", "327.67", "V", One },
            { "Power_Supply_Current", 23, 16, "0-", "0.001", "0", "-32.768", "32.767", "A", One },
            { "Temperatur_Mosfet", 39, 16, "0-", "0.1", "0", "-3276", "3276", "°C", One },
        });
    dbc.message(ids.MsgID_5678, "Values_5_6_7_8", 8,
        {
            { "Resistance", 23, 16, "0-", "0.1", "0", "-3276.8", "3276.7", "Ohm", One },
            { "CRC", 56, 8, "1+", "1", "0", "0", "255", "", One },
            { "Temperature", 7, 16, "0-", "0.1", "0", "-3276", "3276", "°C", One },
        });
    // Written out instead of calling modulInfo(), whose signal order and blanks differ.
    dbc.message(ids.ID_ModulInfo, "Modul_Info_Get", 8,
        {
            { "FIRMWARE_MAJOR", 40, 8, "1+", "1", "0", "0", "255", "", One },
            { "FIRMWARE_MIDDLE", 48, 8, "1+", "1", "0", "0", "255", "", One },
            { "FIRMWARE_MINOR", 56, 8, "1+", "1", "0", "0", "255", "", One },
            { "Baujahr", 0, 8, "1+", "1", "0", "0", "255", "", One },
            { "TypSerial", 8, 32, "1+", "1", "0", "0", "4", "", One },
        });
    // Both byte orders occur here: the status word at 55 is big endian in bytes 6-7, the version
    // at 16 is little endian in bytes 2-3.
    dbc.message(ids.ID_ModulStatus, "Modul_Status", 8,
        {
            { "RTD_Rollercounter", 0, 8, "1+", "1", "0", "0", "255", "", One },
            { "Modulsttaus", 55, 16, "0+", "1", "0", "0", "65535", "", One },
            { "PIC_Software_Version", 16, 16, "1+", "1", "0", "0", "65535", "", One },
        });
    // Bytes 0 and 1 hold four 4-bit fields, starting at bits 0, 4, 8 and 12. The two counters
    // follow as big-endian words in bytes 2-3 and 4-5, and the CRC is again the last byte.
    dbc.message(idPowletStatus, "Powlet_Status", 8,
        {
            { "Shutdown_Counter", 23, 16, "0+", "1", "0", "0", "65535", "sec", One },
            { "CRC", 56, 8, "1+", "1", "0", "0", "255", "", One },
            { "Klemme15_Status", 12, 4, "1+", "1", "0", "0", "15", "", One },
            { "BatterieStatus", 4, 4, "1+", "1", "0", "0", "15", "", One },
            { "Wakeup_Event", 0, 4, "1+", "1", "0", "0", "15", "", One },
            { "Shutdown_Event", 8, 4, "1+", "1", "0", "0", "15", "", One },
            { "Boot_Counter", 39, 16, "0+", "1", "0", "0", "65535", "sec", One },
        });
    return dbc.text();
}

} // namespace qz::pindle
