// Main versions 5 to 7 of the seismic logger app.

#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "qz/qzApps/core/qzNuvoBlockDecoders.h"
#include "qz/qzApps/core/qzNuvoDezOdiApp.h"
#include "qz/qzApps/core/qzNuvoDezOdiReplies.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"
#include "qz/qzDevices/core/scpi/qzScpiArgs.h"

namespace {

int intField(const QString& reply, int def)
{
    return TqzSCPI::StrToIntDef(TqzSCPI::GetField(reply, 0), def);
}

// The math matrix holds these texts as its mode. The device's words for them are NORMAL and FAST,
// and version 6 translates in both directions.
const char* const kMode500 = "500 Hz";
const char* const kMode1000 = "1 kHz";

} // namespace

// ---------------------------------------------------------------------------------------------
// Main version 5

TNuvoDezOdiApp5::TNuvoDezOdiApp5(QObject* parent)
    : TNuvoDezOdiApp3(parent)
    , m_cloudServices(new TNuvoCloudServices(this))
{
    SetName(QStringLiteral("DezOdi"));
    SetID(QStringLiteral("dezodi"));
    SetMainVersion(5);
    SetVersion(1);
}

bool TNuvoDezOdiApp5::DoReadSettings()
{
    SetEnableRWCommunicationSettings(false);
    const bool ok = TNuvoDezOdiApp3::DoReadSettings();
    // From device manager 10 on, the cloud services in the model stay as they were. Without a
    // device the version is 0, so the read is attempted.
    if (DeviceManagerMajorVersion() >= 10)
        return ok;
    m_cloudServices->Read(*SCPIClient());
    return ok;
}

bool TNuvoDezOdiApp5::DoWriteSettings()
{
    // Comes before the inherited write, which ends with StoreSettings(0). A failure goes to the
    // tracker and the remaining settings are still sent.
    if (DeviceManagerMajorVersion() < 10 && !m_cloudServices->Write(*SCPIClient()))
        Tracker().Fail();
    return TNuvoDezOdiApp3::DoWriteSettings();
}

// ---------------------------------------------------------------------------------------------
// Main version 6

TNuvoDezOdiDigitalOutput::TNuvoDezOdiDigitalOutput(QObject* parent)
    : TCollectionItem(parent)
{
}

TNuvoDezOdiDigitalIOs::TNuvoDezOdiDigitalIOs(QObject* parent)
    : TCollection(factoryOf<TNuvoDezOdiDigitalOutput>(), parent)
{
    // Created once here; reads and writes walk this fixed set as DOUT1 to DOUT4.
    for (int i = 0; i < 4; ++i)
        Add();
}

TNuvoDezOdiDigitalOutput* TNuvoDezOdiDigitalIOs::Items(int index) const
{
    // Unchecked cast: it holds because the factory given to the constructor makes items of this
    // class.
    return static_cast<TNuvoDezOdiDigitalOutput*>(TCollection::Items(index));
}

TNuvoDezOdiApp6::TNuvoDezOdiApp6(QObject* parent)
    : TNuvoDezOdiApp5(parent)
    , m_mathMatrix(new TNuvoDezOdiMathMatrix(this))
    , m_file1(new TNuvoDezOdiFiles(this))
    , m_file2(new TNuvoDezOdiFiles(this))
    , m_digitalOutputs(new TNuvoDezOdiDigitalIOs(this))
{
    SetMainVersion(6);
    SetVersion(1);
    // Replaces the smaller channel list and the handler that the inherited constructors set up.
    SetChannelCount(dezodi::kMaxChannels);
    SetDataHandler(std::make_unique<TNuvoDezOdiDataHandler>(this, dezodi::kMaxChannels));
    m_mathMatrix->SetMode(QString::fromLatin1(kMode500));
}

QString TNuvoDezOdiApp6::MathConfigText() const
{
    QStringList entries;
    for (int i = 0; i < m_mathMatrix->Count(); ++i) {
        // Entries are joined by "@" and their fields by "#". Output 9 named M1 in mm, a HP over
        // input 1 with parameters "0,5" and "2", becomes "8#M1#mm#HP#0#0.5#2".
        const TNuvoDezOdiMathFunction& f = *m_mathMatrix->Items(i);
        // Raises before the entry is built, since a separator inside a name or unit would shift
        // the fields after it.
        dezodi::RequireListTexts(f.OutputName(), f.OutputUnit());
        const QString op = TNuvoDezOdiMathFunction::OperationText(f.Operation());
        QString e = QString::number(f.OutputIndex() - 1) + u'#' + f.OutputName() + u'#' + f.OutputUnit() + u'#' + op
            + u'#' + QString::number(f.InputIndex() - 1);
        // Operations not named below are sent without parameters.
        int params = 0;
        // The division goes back with the two parameters it was read with, as in every version.
        if (op.startsWith(QLatin1String("STA")) || op == u"HP" || op == u"TP" || op == u"DIV" || op == u"DIVCONST")
            params = 2;
        else if (op == u"BP")
            params = 3;
        const QString p[] = { f.Parameter1(), f.Parameter2(), f.Parameter3() };
        // The device's text uses a decimal point, so commas are replaced, in a copy that leaves
        // the model's text alone.
        for (int k = 0; k < params; ++k)
            e += u'#' + QString(p[k]).replace(u',', u'.');
        entries << e;
    }
    return entries.join(u'@');
}

QString TNuvoDezOdiApp6::FileConfigText() const
{
    // Builds the entries of one file; number is the file's own, counted from 0.
    const auto part = [](const TNuvoDezOdiFiles& files, const QString& number) {
        QStringList out;
        for (int i = 0; i < files.Count(); ++i) {
            dezodi::RequireListText(qz::_("Die Messrate"), files.Items(i)->Rate());
            out << number + u'#' + QString::number(files.Items(i)->ChannelIndex() - 1) + u'#' + files.Items(i)->Rate();
        }
        return out.join(u'@');
    };
    // An empty file still sends one placeholder entry. Two empty files give "0#0#OUT@1#0#OUT";
    // channels 1 and 3 at rate R in the first file and none in the second give
    // "0#0#R@0#2#R@1#0#OUT".
    QString text = m_file1->Count() == 0 ? QStringLiteral("0#0#OUT@") : part(*m_file1, QStringLiteral("0")) + u'@';
    text += m_file2->Count() == 0 ? QStringLiteral("1#0#OUT") : part(*m_file2, QStringLiteral("1"));
    return text;
}

bool TNuvoDezOdiApp6::DoReadSettings()
{
    // The inherited read refreshes while the list holds just the inputs, so refreshing waits until
    // the channels beyond them are filled in below.
    SetDoRefreshDataHandler(false);
    bool ok = false;
    try {
        ok = TNuvoDezOdiApp5::DoReadSettings();
    } catch (...) {
        // Without this, one failed read would leave refreshing switched off for good. The
        // exception then goes on to the guard in ReadSettings.
        SetDoRefreshDataHandler(true);
        throw;
    }
    SetDoRefreshDataHandler(true);
    TqzNuvoTCPClient& client = *SCPIClient();
    // The inherited read cut the list to the number of inputs; the loop below needs the full
    // length again.
    SetChannelCount(dezodi::kMaxChannels);
    m_analogInputCount = dezodi::ReadInputCount(client);
    // Fills the channels behind the inputs. With four inputs it starts at j = 4, which the device
    // knows as CHANNEL5 and which is called "Kanal4" when the device gives no name.
    for (int j = m_analogInputCount; j < dezodi::kMaxChannels && ok; ++j) {
        TNuvoChannel* ch = Channels()->Items(j);
        const QString def = QStringLiteral("Kanal") + QString::number(j);
        const QString name = qz::scpi::unquoteEscaped(Send(qz::Format(QStringLiteral("CHANNEL%d:NAME?"), j + 1)));
        ch->SetName(name.isEmpty() ? def : name);
        ch->SetyUnit(qz::scpi::unquoteEscaped(Send(qz::Format(QStringLiteral("CHANNEL%d:UNIT?"), j + 1))));
        ch->SetChannelType(qzDevices::sctVirtualInput);
    }
    if (GetMainVersion() < 8) {
        // Works on the trigger list that the inherited read has just filled, so it cannot move
        // ahead of that call.
        for (int k = 1; k <= Trigger()->Count(); ++k)
            Trigger()->Items(k - 1)->SetDigitalOut(
                intField(Send(qz::Format(QStringLiteral("DOUT:TRIGGER? %d"), k)), 0));
        for (int d = 1; d <= m_digitalOutputs->Count(); ++d) {
            TNuvoDezOdiDigitalOutput* o = m_digitalOutputs->Items(d - 1);
            o->SetResetInput(intField(Send(qz::Format(QStringLiteral("DOUT%d:INPUT?"), d)), 0));
            o->SetResetTime(intField(Send(qz::Format(QStringLiteral("DOUT%d:TIME?"), d)), 0));
        }
        m_mathMatrix->Clear();
        // A reply that yields no text counts as NORMAL. A word other than NORMAL or FAST leaves
        // the matrix's mode unchanged.
        const QString mode
            = TqzSCPI::DequoteDef(Send(QStringLiteral("MATH:MODE?")).trimmed(), QStringLiteral("NORMAL"));
        if (mode == QLatin1String("NORMAL"))
            m_mathMatrix->SetMode(QString::fromLatin1(kMode500));
        else if (mode == QLatin1String("FAST"))
            m_mathMatrix->SetMode(QString::fromLatin1(kMode1000));
        dezodi::ParseMathConfig6(Send(QStringLiteral("MATH:CONFIG?")), *m_mathMatrix);
        dezodi::ParseFileConfig(Send(QStringLiteral("FILE:CONFIG?")), 0, *m_file1, *m_file2);
    }
    // The one refresh of this read, now that names, units and types of the channels are in place.
    RefreshDataHandler();
    return ok;
}

bool TNuvoDezOdiApp6::DoWriteSettings()
{
    if (GetMainVersion() < 8) {
        for (int k = 1; k <= Trigger()->Count(); ++k)
            Checked(qz::Format(QStringLiteral("DOUT:TRIGGER %d, %d"), k, Trigger()->Items(k - 1)->DigitalOut()));
        for (int d = 1; d <= m_digitalOutputs->Count(); ++d) {
            const TNuvoDezOdiDigitalOutput* o = m_digitalOutputs->Items(d - 1);
            Checked(qz::Format(QStringLiteral("DOUT%d:INPUT %d"), d, o->ResetInput()));
            Checked(qz::Format(QStringLiteral("DOUT%d:TIME %d"), d, o->ResetTime()));
        }
        // With an empty matrix this bare command is the only MATH:CONFIG sent. Its result decides
        // about the steps below only if the mode matches neither text; otherwise the mode
        // command's result replaces it.
        bool ok = Checked(QStringLiteral("MATH:CONFIG"));
        if (m_mathMatrix->Mode() == QLatin1String(kMode500))
            ok = Checked(QStringLiteral("MATH:MODE NORMAL"));
        else if (m_mathMatrix->Mode() == QLatin1String(kMode1000))
            ok = Checked(QStringLiteral("MATH:MODE FAST"));
        if (ok && m_mathMatrix->Count() > 0) {
            QString text;
            // Caught here so that a name or unit that cannot be sent costs the math and file
            // configuration but not the inherited write. Left to the guard, it would end the whole
            // write.
            try {
                text = MathConfigText();
            } catch (const EDezOdiConfig& e) {
                GlobalLogger()->Error(qz::exceptionMessage(e));
                Tracker().Fail();
                ok = false;
            }
            if (ok)
                ok = Checked(QStringLiteral("MATH:CONFIG ") + text);
        }
        // Skipped once the mode or the math configuration has failed.
        if (ok)
            Checked(QStringLiteral("FILE:CONFIG ") + FileConfigText());
    }
    // Last because the inherited write ends with StoreSettings(0), which has to follow the
    // commands above.
    return TNuvoDezOdiApp5::DoWriteSettings();
}

// ---------------------------------------------------------------------------------------------
// Main version 7

TNuvoDezOdiApp7::TNuvoDezOdiApp7(QObject* parent)
    : TNuvoDezOdiApp6(parent)
{
    SetMainVersion(7);
    SetVersion(1);
}

bool TNuvoDezOdiApp7::DoReadSettings()
{
    const bool ok = TNuvoDezOdiApp6::DoReadSettings();
    const auto text = [this](const QString& query) {
        const QString reply = Send(query);
        // Has to be asked before another Send, since it describes the latest reply.
        const bool complete = SCPIClient()->LastReplyComplete();
        // An error or a cut-off reply gives an empty text, so an error message does not end up as
        // the date or description.
        return TqzSCPI::IsErrorReply(reply, complete) ? QString() : qz::scpi::unquoteEscaped(reply);
    };
    m_configChangedDate = text(QStringLiteral("*SAV0?"));
    m_configDescription = text(QStringLiteral("META:GET? CONFDESC"));
    return ok;
}

bool TNuvoDezOdiApp7::DoWriteSettings()
{
    const bool ok = TNuvoDezOdiApp6::DoWriteSettings();
    // Kept in its own variable so that the description is sent even when the inherited write
    // failed; placed behind the && it would be skipped. The date is read but not written back.
    const bool described = Checked(QStringLiteral("META:SET CONFDESC,") + TqzSCPI::Quoted(m_configDescription));
    return ok && described;
}
