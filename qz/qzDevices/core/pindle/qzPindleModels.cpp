/*
 * Gives the module models their concrete behaviour on top of TPindleDevice: constructors fix the
 * number of inputs, their names or units and the starting CAN ids, and the overrides read and
 * write the settings peculiar to a model. ReadSettings and WriteSettings run the base class part
 * first, and WriteSettings finishes by clearing Dirty. A current value is fetched by turning the
 * input index into a query, which CurrentValue or CurrentValueOrRaise then range-checks, sends and
 * converts. The registry at the end maps qualified class names to factories, so a model can be
 * created from its name alone.
 */
#include "qz/qzDevices/core/pindle/qzPindleModels.h"

#include "base/qzDateTime.h"
#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "qz/qzDevices/core/net/qzEventWait.h"
#include "qz/qzDevices/core/pindle/qzPindleCommand.h"
#include "qz/qzDevices/core/pindle/qzPindleConsts.h"
#include "qz/qzDevices/core/pindle/qzPindleDbc.h"
#include "qz/qzDevices/core/pindle/qzPindleReplies.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"

using namespace qz::pindle;

namespace {

// For command texts that need no arguments; Command() fills in those that have placeholders.
QString cmd(const char* text)
{
    return QString::fromLatin1(text);
}

// A read of the Krell and battery-monitor models: a rejection is logged with the query.
void logReadFailed(const QString& query)
{
    GlobalLogger()->Error(qz::_("Fehler beim Auslesen von Wert: ") + query);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Eight analog inputs

TPindleDevice8Analog::TPindleDevice8Analog(QObject* parent)
    : TPindleDevice(parent)
{
    // Creates the inputs that Sensor(i) returns, so it has to run before anything that walks them.
    SetSensorCount(8);
    // Starting ids, kept until ReadSettings gets the module's own.
    CAN()->SetMsgID_1234(80);
    CAN()->SetMsgID_5678(81);
}

// Inputs are in mA for mtVamo3 throughout and for mtVamo2 from index 4 on; otherwise they are in
// mV. With mtVamo2 this gives indexes 0-3 mV and 4-7 mA. The unit is set on the live channel
// directly, not through the input's SetYUnit.
void TPindleDevice8Analog::applyUnits()
{
    for (int i = 0; i < SensorCount(); ++i) {
        const bool current = m_analogType == mtVamo3 || (m_analogType == mtVamo2 && i >= 4);
        Sensor(i)->Channel()->SetYUnit(current ? QStringLiteral("mA") : QStringLiteral("mV"));
    }
}

void TPindleDevice8Analog::ReadSettings()
{
    TPindleDevice::ReadSettings();
    // The probe's outcome picks the value command in valueQuery. An error reply and a missing
    // reply both give false, so a module that stays silent here is asked with kAdcValueArg from
    // then on.
    m_ainExists = SendChecked(cmd(kAinProbe));
    // A model name that matches neither text leaves the type as it was, for example the mtVamo2
    // set by a derived constructor.
    if (Model().compare(QLatin1String("Vamo3"), Qt::CaseInsensitive) == 0)
        m_analogType = mtVamo3;
    else if (Model().compare(QLatin1String("Vamo2"), Qt::CaseInsensitive) == 0)
        m_analogType = mtVamo2;
    // Has to follow the model comparison, because the units depend on the type found there.
    applyUnits();
    ReadCalibration();
    // 100 is taken only when the module answers with something that is no number; without an
    // answer the old factor stays and the error is logged.
    if (!ReadUInt(cmd(kDecimationQuery), m_decimation, 100))
        GlobalLogger()->Error(qz::_("Auslesen von Dezimationsfaktor fehlgeschlagen!"));
}

void TPindleDevice8Analog::WriteSettings()
{
    // Unmodified objects send nothing, not even the common settings.
    if (!Dirty())
        return;
    TPindleDevice::WriteSettings();
    WriteChecked(Command(kDecimationSet, m_decimation), lml_error,
        qz::Format(qz::_("Dezimationsfaktor \"%s\" konnte nicht gesetzt werden!"), QString::number(m_decimation)));
    WriteCalibration(qz::N_("Skalierungsfaktor von \"%s\" konnte nicht gesetzt werden!"),
        qz::N_("Offset von \"%s\" konnte nicht gesetzt werden!"));
    // Rejected commands are only logged, so the flag is cleared either way and a further call
    // sends nothing until the object is modified again.
    SetDirty(false);
}

// Does not check the index: the text is built first and CurrentValue or CurrentValueOrRaise checks
// the range before using it, so a query built for index -1 is never sent.
QString TPindleDevice8Analog::valueQuery(int index) const
{
    return m_ainExists ? Command(kAinValue, index) : Command(kAdcValueArg, index);
}

bool TPindleDevice8Analog::GetCurrentValue(int index, double& value, TDateTime& timeStamp)
{
    return CurrentValue(index, valueQuery(index), value, timeStamp);
}

double TPindleDevice8Analog::GetCurrentValue(int index)
{
    return CurrentValueOrRaise(index, valueQuery(index));
}

QString TPindleDevice8Analog::GetDBC(bool includeHeader)
{
    // The text follows m_analogType, which ReadSettings may change, so text taken before the first
    // read describes the type set so far.
    return Analog8Dbc(includeHeader, DbcIds(), m_analogType);
}

QString TPindleDevice8Analog::GetScpiConfigScript()
{
    // Only text is built from the values held in this object; the set lines are not sent from
    // here.
    QStringList lines = CommonSettingsLines();
    AppendCalibrationLines(lines);
    lines << Command(kDecimationSet, m_decimation);
    return ScriptText(lines);
}

TPindleDeviceVamo1Tresk::TPindleDeviceVamo1Tresk(QObject* parent)
    : TPindleDevice8Analog(parent)
{
    // Selects the mixed layout of applyUnits: the first four inputs in mV, the last four in mA.
    // The eight inputs already exist, made by the base constructor.
    SetAnalogType(mtVamo2);
    CAN()->SetMsgID_1234(80);
    CAN()->SetMsgID_5678(81);
}

TPindleDeviceVamo2QBN::TPindleDeviceVamo2QBN(QObject* parent)
    : TPindleDevice8Analog(parent)
{
    // Same input layout as TPindleDeviceVamo1Tresk; the two constructors differ only in the CAN
    // ids.
    SetAnalogType(mtVamo2);
    CAN()->SetMsgID_1234(140);
    CAN()->SetMsgID_5678(141);
}

// ---------------------------------------------------------------------------------------------
// Thermocouple inputs

TPindleDeviceVamo4::TPindleDeviceVamo4(QObject* parent)
    : TPindleDevice(parent)
{
    SetSensorCount(8);
    CAN()->SetMsgID_1234(90);
    CAN()->SetMsgID_5678(91);
}

// Marks the object modified only on a real change, so setting the same value again does not cause
// a write to the module.
void TPindleDeviceVamo4::SetDefaultValue(int v)
{
    if (v == m_defaultValue)
        return;
    m_defaultValue = v;
    SetDirty(true);
}

void TPindleDeviceVamo4::ReadSettings()
{
    // After the common part, a reply that is no number sets the default value to kTcDefaultValue,
    // while an unanswered or refused query keeps the old one. Calibration is read even when that
    // query fails.
    TPindleDevice::ReadSettings();
    QString reply;
    // What the module holds is no change of ours: read without marking the object modified.
    if (Ask(cmd(kTcDefaultQuery), reply))
        m_defaultValue = TqzSCPI::StrToIntDef(reply, kTcDefaultValue);
    else
        GlobalLogger()->Error(qz::_("Auslesen von Default-Wert fehlgeschlagen!"));
    ReadCalibration();
}

void TPindleDeviceVamo4::WriteSettings()
{
    if (!Dirty())
        return;
    TPindleDevice::WriteSettings();
    // A rejection here is logged and does not stop the calibration writes that follow.
    WriteChecked(
        Command(kTcDefaultSet, m_defaultValue), lml_error, qz::_("Default-Wert konnte nicht gespeichert werden!"));
    WriteCalibration(qz::N_("Skalierungsfaktor von \"%s\" konnte nicht gespeichert werden!"),
        qz::N_("Offset von \"%s\" konnte nicht gespeichert werden!"));
    SetDirty(false);
}

bool TPindleDeviceVamo4::GetCurrentValue(int index, double& value, TDateTime& timeStamp)
{
    return CurrentValue(index, Command(kTcValue, index), value, timeStamp);
}

double TPindleDeviceVamo4::GetCurrentValue(int index)
{
    return CurrentValueOrRaise(index, Command(kTcValue, index));
}

QString TPindleDeviceVamo4::GetDBC(bool includeHeader)
{
    return Vamo4Dbc(includeHeader, DbcIds());
}

QString TPindleDeviceVamo4::GetScpiConfigScript()
{
    QStringList lines = CommonSettingsLines();
    lines << Command(kTcDefaultSet, m_defaultValue);
    AppendCalibrationLines(lines);
    return ScriptText(lines);
}

// ---------------------------------------------------------------------------------------------
// Krell

TPindleDeviceKrell::TPindleDeviceKrell(QObject* parent)
    : TPindleDevice(parent)
{
    // The order of the inputs set up here must match valueQuery: indexes 0-4 are the ADC inputs, 5
    // the RTD temperature and 6 the RTD resistance. The names replace the "Sensor 1" to "Sensor 7"
    // given by SetSensorCount.
    SetSensorCount(7);
    for (int i = 0; i < 5; ++i) {
        Sensor(i)->SetName(QStringLiteral("ADC_%1").arg(i));
        Sensor(i)->SetYUnit(QStringLiteral("mV"));
    }
    Sensor(5)->SetName(QStringLiteral("RTD_Temperatur"));
    Sensor(5)->SetYUnit(QStringLiteral("°C"));
    Sensor(6)->SetName(QStringLiteral("RTD_Resistance"));
    Sensor(6)->SetYUnit(QStringLiteral("Ohm"));
    CAN()->SetMsgID_1234(80);
    CAN()->SetMsgID_5678(81);
}

// Valid numbers are 0 to kThresholdCount-1; anything else raises ERangeError before the array is
// touched.
int32_t TPindleDeviceKrell::RelaisThreshold(int number) const
{
    if (number < 0 || number >= kThresholdCount)
        throw qz::ERangeError(qz::_("Index ausserhalb des gültigen Bereichs!"));
    return m_thresholds[size_t(number)];
}

// Changes this object only, with the same range check as RelaisThreshold; the module receives the
// value through WriteSettings.
void TPindleDeviceKrell::SetRelaisThreshold(int number, int32_t v)
{
    if (number < 0 || number >= kThresholdCount)
        throw qz::ERangeError(qz::_("Index ausserhalb des gültigen Bereichs!"));
    m_thresholds[size_t(number)] = v;
}

// Acts on the module at once and stores nothing here, so neither WriteSettings nor the settings
// script repeats it. The state goes out as 1 or 0; false means that the command was rejected or
// not answered in time.
bool TPindleDeviceKrell::SetDOUT(int index, bool state)
{
    return SendChecked(Command(kRelaisSet, index, state ? 1 : 0));
}

// 1000 divided by the decimation factor, so a factor of 100 gives 10.0. A factor of 0, which
// ReadSettings stores when the reply holds no number, gives 0.0 instead of a division by zero.
double TPindleDeviceKrell::GetSampleRate() const
{
    return m_decimation == 0 ? 0.0 : 1000.0 / double(m_decimation);
}

void TPindleDeviceKrell::ReadSettings()
{
    TPindleDevice::ReadSettings();
    // Both helpers store 0 when the reply is no number, and log the query and keep the old value
    // when no valid reply comes.
    auto readU = [](TPindleDeviceKrell* self, const char* query, uint32_t& target) {
        if (!self->ReadUInt(cmd(query), target, 0))
            logReadFailed(cmd(query));
    };
    // Takes a finished QString, unlike readU, because the threshold queries are built with their
    // number by Command().
    auto readI = [](TPindleDeviceKrell* self, const QString& query, int32_t& target) {
        if (!self->ReadInt(query, target, 0))
            logReadFailed(query);
    };
    readU(this, kRelaisOutQuery, m_idRelaisOut);
    readU(this, kDigInQuery, m_idDigitalIn);
    readI(this, cmd(kDigInIntervalQuery), m_intervalDigitalIn);
    // The base class offers this setting only through a getter and a setter, so it is read into a
    // copy. Starting the copy from the current value makes SetDelayModulInfo harmless when the
    // query fails.
    int32_t delay = DelayModulInfo();
    readI(this, cmd(kDelayInfoQuery), delay);
    SetDelayModulInfo(delay);
    readU(this, kWatchdogQuery, m_watchdog);
    for (int k = 0; k < kThresholdCount; ++k)
        readI(this, Command(kThresholdQuery, k), m_thresholds[size_t(k)]);
    QString reply;
    // ReadUInt would convert the reply as it stands; here DecimationFromReply has to extract the
    // number first.
    if (Ask(cmd(kDecimationQuery), reply))
        m_decimation = StrToUInt32Def(DecimationFromReply(reply), 0);
    else
        logReadFailed(cmd(kDecimationQuery));
}

void TPindleDeviceKrell::WriteSettings()
{
    // May run before the Dirty check because the base class leaves the flag set. If it cleared the
    // flag, the model's own settings below would be skipped.
    TPindleDevice::WriteSettings();
    if (!Dirty())
        return;
    // The finished commands are collected so that one loop can send them and a rejection can log
    // the exact command with its value.
    QStringList commands;
    commands << Command(kIdStatusSet, ID_ModulStatus()) << Command(kDecimationSet, m_decimation)
             << Command(kDelayInfoSet, DelayModulInfo()) << Command(kRelaisOutSet, m_idRelaisOut)
             << Command(kDigInSet, m_idDigitalIn) << Command(kDigInIntervalSet, m_intervalDigitalIn)
             << Command(kWatchdogSet, m_watchdog);
    for (int k = 0; k < kThresholdCount; ++k)
        commands << Command(kThresholdSet, k, m_thresholds[size_t(k)]);
    for (const QString& c : commands)
        WriteChecked(c, lml_error, qz::Format(qz::_("Parameter konnte nicht gesetzt werden \"%s\""), c));
    SetDirty(false);
}

// The number in the command is not always the index: inputs 5 and 6 are two readings of the same
// RTD, number 0.
QString TPindleDeviceKrell::valueQuery(int index)
{
    if (index >= 0 && index <= 4)
        return Command(kAdcValue, index);
    if (index == 5)
        return Command(kRtdTemperature, 0);
    if (index == 6)
        return Command(kRtdResistance, 0);
    // An empty query tells CurrentValue and CurrentValueOrRaise that this index has no value.
    return {};
}

bool TPindleDeviceKrell::GetCurrentValue(int index, double& value, TDateTime& timeStamp)
{
    return CurrentValue(index, valueQuery(index), value, timeStamp);
}

double TPindleDeviceKrell::GetCurrentValue(int index)
{
    return CurrentValueOrRaise(index, valueQuery(index));
}

QString TPindleDeviceKrell::GetDBC(bool includeHeader)
{
    // Besides the value messages, the text uses the digital input and relay ids, so it reflects
    // the module's own ids only after ReadSettings.
    return KrellDbc(includeHeader, DbcIds(), m_idDigitalIn, m_idRelaisOut);
}

QString TPindleDeviceKrell::GetScpiConfigScript()
{
    QStringList lines = CommonSettingsLines();
    lines << Command(kRelaisOutSet, m_idRelaisOut) << Command(kDigInSet, m_idDigitalIn)
          << Command(kDigInIntervalSet, m_intervalDigitalIn) << Command(kDecimationSet, m_decimation)
          << Command(kWatchdogSet, m_watchdog);
    for (int k = 0; k < kThresholdCount; ++k)
        lines << Command(kThresholdSet, k, m_thresholds[size_t(k)]);
    return ScriptText(lines);
}

// ---------------------------------------------------------------------------------------------
// Vamo5: four RTD inputs

TPindleDeviceVamo5::TPindleDeviceVamo5(QObject* parent)
    : TPindleDevice(parent)
{
    // Four inputs, named "RTD_Temperatur_0" to "RTD_Temperatur_3"; the number in the name is the
    // input index.
    SetSensorCount(4);
    for (int i = 0; i < 4; ++i) {
        Sensor(i)->SetName(QStringLiteral("RTD_Temperatur_%1").arg(i));
        Sensor(i)->Channel()->SetYUnit(QStringLiteral("°C"));
    }
    CAN()->SetMsgID_1234(80);
    CAN()->SetMsgID_5678(81);
}

void TPindleDeviceVamo5::ReadSettings()
{
    TPindleDevice::ReadSettings();
    for (int i = 0; i < SensorCount(); ++i) {
        TPindleAPLSensorChannel* input = Sensor(i);
        // ReadRtdCalibration sets only what it could read. Starting from the input's present
        // values means that a partly failed read keeps the rest, which is why its result is not
        // needed here.
        double scale = input->ScaleFactor();
        double offset = input->Offset();
        ERTDInputType type = input->SensorType();
        ReadRtdCalibration(input->SensorIndex(), scale, offset, type);
        input->SetScaleFactor(scale);
        input->SetOffset(offset);
        input->SetSensorType(type);
    }
}

void TPindleDeviceVamo5::WriteSettings()
{
    // As in the Krell model, the flag is tested after the base class part and cleared only at the
    // end.
    TPindleDevice::WriteSettings();
    if (!Dirty())
        return;
    for (int i = 0; i < SensorCount(); ++i) {
        const TPindleAPLSensorChannel* input = Sensor(i);
        const int n = input->SensorIndex();
        WriteChecked(Command(kRtdScaleSet, n, TqzSCPI::FloatToStr(input->ScaleFactor())), lml_error,
            qz::Format(qz::_("Skalierungsfaktor von \"%s\" konnte nicht gespeichert werden!"), input->Name()));
        WriteChecked(Command(kRtdOffsetSet, n, TqzSCPI::FloatToStr(input->Offset())), lml_error,
            qz::Format(qz::_("Offset von \"%s\" konnte nicht gespeichert werden!"), input->Name()));
        // A type without a command word is not sent: the module keeps its own type and an error
        // names the input. Scale and offset have already been sent by then.
        const QString word = RtdTypeWord(input->SensorType());
        if (word.isEmpty())
            GlobalLogger()->Error(qz::Format(
                qz::_("Sensortype von %s ist unbekannt und wurde nicht in das IO-Modul geschrieben!"), input->Name()));
        else
            WriteChecked(Command(kRtdTypeSet, n, word), lml_error,
                qz::Format(qz::_("Sensortype von %s konnte nicht gesetzt werden!"), input->Name()));
    }
    SetDirty(false);
}

bool TPindleDeviceVamo5::GetCurrentValue(int index, double& value, TDateTime& timeStamp)
{
    // Only the upper bound is tested here; a negative index builds a query, but CurrentValue
    // refuses it by its own range check and returns false.
    return CurrentValue(index, index < 4 ? Command(kRtdTemperature, index) : QString(), value, timeStamp);
}

double TPindleDeviceVamo5::GetCurrentValue(int index)
{
    return CurrentValueOrRaise(index, index >= 0 && index < 4 ? Command(kRtdTemperature, index) : QString());
}

// The resistance of the same RTD whose temperature is the input's value. It is no input of its
// own, so ReadData does not record it, and a failure raises.
double TPindleDeviceVamo5::GetCurrentResistanceValue(int index)
{
    return CurrentValueOrRaise(index, index >= 0 && index < 4 ? Command(kRtdResistance, index) : QString());
}

QString TPindleDeviceVamo5::GetDBC(bool includeHeader)
{
    return Vamo5Dbc(includeHeader, DbcIds());
}

QString TPindleDeviceVamo5::GetScpiConfigScript()
{
    QStringList lines = CommonSettingsLines();
    for (int i = 0; i < SensorCount(); ++i) {
        const TPindleAPLSensorChannel* input = Sensor(i);
        const int n = input->SensorIndex();
        lines << Command(kRtdScaleSet, n, TqzSCPI::FloatToStr(input->ScaleFactor()));
        lines << Command(kRtdOffsetSet, n, TqzSCPI::FloatToStr(input->Offset()));
        // An unknown type is left out, so the script keeps the module's own.
        const QString word = RtdTypeWord(input->SensorType());
        if (!word.isEmpty())
            lines << Command(kRtdTypeSet, n, word);
    }
    return ScriptText(lines);
}

// ---------------------------------------------------------------------------------------------
// Battery monitor

TPindleDevicePowlet::TPindleDevicePowlet(QObject* parent)
    : TPindleDevice(parent)
{
    // The order of names and units must match valueQuery and the error texts in GetCurrentValue,
    // which use the same indexes 0-3.
    SetSensorCount(4);
    const char* names[] = { "Voltage", "Current", "RTD_Temperatur", "RTD_Widerstand" };
    const char* units[] = { "V", "A", "°C", "Ohm" };
    for (int i = 0; i < 4; ++i) {
        Sensor(i)->SetName(QString::fromLatin1(names[i]));
        // The degree sign takes two bytes in UTF-8 and would turn into two characters when read as
        // Latin-1; the names above are plain ASCII.
        Sensor(i)->SetYUnit(QString::fromUtf8(units[i]));
    }
    // Both ids stay 0 until ReadSettings gets them from the module.
    CAN()->SetMsgID_1234(0);
    CAN()->SetMsgID_5678(0);
}

// Refreshes the stored clock value. Without a valid reply it stays as it was and the result is
// false; a reply that is no number stores 0 and still returns true.
bool TPindleDevicePowlet::UpdateRTC()
{
    QString reply;
    if (!Ask(cmd(kPowletRtcQuery), reply))
        return false;
    m_rtc = TqzSCPI::StrToUInt64Def(reply, 0);
    return true;
}

bool TPindleDevicePowlet::SetRTCValue(TDateTime utc)
{
    // Milliseconds since 1970 need 64 bits: 32 unsigned bits would run over after about 49.7 days.
    const long long ms = qz::DateTimeToUnixMs(utc);
    // The stored m_rtc is not changed by a successful set; UpdateRTC reads it back.
    if (SendChecked(Command(kPowletRtcSet, ms)))
        return true;
    GlobalLogger()->Error(qz::_("Parameter konnte nicht in Modul gespeichert werden: ") + cmd(kPowletRtcSet));
    return false;
}

void TPindleDevicePowlet::ReadSettings()
{
    TPindleDevice::ReadSettings();
    // Pairs each query with the field it fills, so a new setting needs an entry here and, if it
    // can be set, one in WriteSettings. m_intervalStatus is this class's own field; the base
    // class's field of that name is private and belongs to IntervalStatusMsg.
    const std::pair<const char*, uint32_t*> reads[] = {
        { "powlet:wakeup_time?", &m_wakeupTime },
        { "powlet:shutdown_time?", &m_shutdownTime },
        { "powlet:boot_time?", &m_bootTime },
        { "powlet:measure_time?", &m_measureTime },
        { "can:id_powlet_status?", &m_idStatus },
        { "can:interval_powlet_status?", &m_intervalStatus },
        { "can:id_powlet_shutdown?", &m_idShutdown },
    };
    for (const auto& [query, target] : reads)
        if (!ReadUInt(cmd(query), *target, 0))
            logReadFailed(cmd(query));
    if (!UpdateRTC())
        logReadFailed(cmd(kPowletRtcQuery));
    // Read as a number and kept as text; an answer that is no number is formatted as version 0.
    int32_t version = 0;
    if (ReadInt(cmd(kPowletSwVersion), version, 0))
        m_picVersion = PicVersionText(version);
    else
        logReadFailed(cmd(kPowletSwVersion));
    const std::pair<const char*, uint32_t*> moreReads[] = {
        { "powlet:v_thres_on?", &m_thresholdOn },
        { "powlet:v_thres_off?", &m_thresholdOff },
        { "powlet:vdd_time?", &m_vddTime },
    };
    for (const auto& [query, target] : moreReads)
        if (!ReadUInt(cmd(query), *target, 0))
            logReadFailed(cmd(query));

    // The RTD input is a PT100 whatever the module answers.
    TPindleAPLSensorChannel* rtd = Sensor(2);
    double scale = rtd->ScaleFactor();
    double offset = rtd->Offset();
    // Only gives ReadRtdCalibration something to write to; whatever it stores here is dropped. The
    // call uses RTD number 0, not the input's index 2.
    ERTDInputType type = rtdPT100;
    ReadRtdCalibration(0, scale, offset, type);
    rtd->SetSensorType(rtdPT100);
    rtd->SetScaleFactor(scale);
    rtd->SetOffset(offset);
}

void TPindleDevicePowlet::WriteSettings()
{
    TPindleDevice::WriteSettings();
    if (!Dirty())
        return;
    // The two ids are written with %u because an extended id exceeds the signed 32-bit range:
    // 0x80000001 is 2147483649.
    const std::pair<const char*, uint32_t> writes[] = {
        { "powlet:boot_time %d", m_bootTime },
        { "powlet:wakeup_time %d", m_wakeupTime },
        { "powlet:shutdown_time %d", m_shutdownTime },
        { "powlet:v_thres_on %d", m_thresholdOn },
        { "powlet:v_thres_off %d", m_thresholdOff },
        { "powlet:measure_time %d", m_measureTime },
        { "can:id_powlet_status %u", m_idStatus },
        { "can:interval_powlet_status %d", m_intervalStatus },
        { "can:id_powlet_shutdown %u", m_idShutdown },
        { "powlet:vdd_time %d", m_vddTime },
    };
    for (const auto& [pattern, value] : writes) {
        // A rejection logs the pattern with its placeholder, such as "powlet:boot_time %d", and
        // the loop goes on with the next setting.
        if (!SendChecked(Command(pattern, value)))
            GlobalLogger()->Error(qz::_("Parameter konnte nicht in Modul gespeichert werden: ") + cmd(pattern));
        // The pause follows every command, rejected or not, so this loop takes at least ten times
        // kPowletWritePauseMs.
        qz::net::responsiveDelay(kPowletWritePauseMs);
    }
    SetDirty(false);
}

// Voltage and current have commands of their own; indexes 2 and 3 both read RTD number 0, once as
// temperature and once as resistance.
QString TPindleDevicePowlet::valueQuery(int index)
{
    switch (index) {
    case 0:
        return cmd(kPowletVoltage);
    case 1:
        return cmd(kPowletCurrent);
    case 2:
        return Command(kRtdTemperature, 0);
    case 3:
        return Command(kRtdResistance, 0);
    default:
        return {};
    }
}

bool TPindleDevicePowlet::GetCurrentValue(int index, double& value, TDateTime& timeStamp)
{
    return CurrentValue(index, valueQuery(index), value, timeStamp);
}

double TPindleDevicePowlet::GetCurrentValue(int index)
{
    // The table holds untranslated texts and the lookup below translates them on each call, so the
    // language is not fixed when the static array is first set up.
    static const char* const errors[] = {
        qz::N_("Powlet: Spannungs-Signal konnte nicht ausgelesen werden!"),
        qz::N_("Powlet: Strom-Signal konnte nicht ausgelesen werden!"),
        qz::N_("Powlet: RTD-Temperatur Signal konnte nicht ausgelesen werden!"),
        qz::N_("Powlet: RTD-Widerstands Signal konnte nicht ausgelesen werden!"),
    };
    // The range test keeps a bad index from reading beyond the table; the empty text then leaves
    // CurrentValueOrRaise to use its common message.
    const QString error = index >= 0 && index < 4 ? qz::_(errors[index]) : QString();
    return CurrentValueOrRaise(index, valueQuery(index), error);
}

QString TPindleDevicePowlet::GetDBC(bool includeHeader)
{
    return PowletDbc(includeHeader, DbcIds(), m_idStatus);
}

QString TPindleDevicePowlet::GetScpiConfigScript()
{
    return {};
}

// ---------------------------------------------------------------------------------------------
// Registry

namespace {

// T needs its own Q_OBJECT: without it staticMetaObject would be the base class's and the entry
// would carry the wrong name. The factory creates the object without a QObject parent, so the
// unique_ptr is its sole owner.
template <typename T> TPindleDeviceClassInfo classInfo()
{
    return { QString::fromLatin1(kClassPrefix) + QLatin1String(T::staticMetaObject.className()), &T::staticMetaObject,
        [] { return std::unique_ptr<TPindleDevice>(std::make_unique<T>()); } };
}

} // namespace

// The list is built on the first call and lives until the program ends, so references into it stay
// valid. A model missing here cannot be created by CreatePindleDevice.
const std::vector<TPindleDeviceClassInfo>& PindleDeviceClasses()
{
    static const std::vector<TPindleDeviceClassInfo> classes = {
        classInfo<TPindleDevice8Analog>(),
        classInfo<TPindleDeviceVamo1Tresk>(),
        classInfo<TPindleDeviceVamo2QBN>(),
        classInfo<TPindleDeviceVamo4>(),
        classInfo<TPindleDeviceKrell>(),
        classInfo<TPindleDeviceVamo5>(),
        classInfo<TPindleDevicePowlet>(),
    };
    return classes;
}

// The name must match exactly, including kClassPrefix and upper and lower case; an unknown name
// gives null. The new device has no transport yet, so SetComm must be called before it can talk to
// a module.
std::unique_ptr<TPindleDevice> CreatePindleDevice(const QString& qualifiedName)
{
    for (const TPindleDeviceClassInfo& info : PindleDeviceClasses())
        if (info.QualifiedName == qualifiedName)
            return info.Create();
    return nullptr;
}
