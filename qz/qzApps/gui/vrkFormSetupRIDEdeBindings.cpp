// The bus controls of the CAN logger settings form: what each writes into the chosen bus and how
// it marks the form.

#include "qz/qzApps/gui/vrkFormSetupRIDEdeSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>

namespace {

// A trimmed hexadecimal text as a 32-bit pattern; nullopt when it is no hexadecimal number.
std::optional<uint32_t> hexValue(const QString& text)
{
    bool ok = false;
    // Parsed with 64 bits and then cut to the low 32, so "1FFFFFFFF" gives FFFFFFFF. Empty text,
    // other characters or a number beyond 64 bits give nullopt.
    const qulonglong v = text.trimmed().toULongLong(&ok, 16);
    if (!ok || text.trimmed().isEmpty())
        return std::nullopt;
    return uint32_t(v);
}

using Form = TFormSetupRidEde;
using Rule = TFormSetupRidEde::MarkRule;
} // namespace

// Goes through float because the size is written to the bus as one: 0.1 and its nearest float both
// print as "0.1". Comparing these texts instead of the numbers stops rounding noise from counting
// as an edit.
QString TFormSetupRidEde::FileSizeText(double v)
{
    return QString::number(double(float(v)), 'f', 1);
}

// busEdited looks up a row by its control name and runs the row's function on the form and the
// selected bus. The result nullopt means the text could not be read and nothing was written, false
// that there is nothing to mark, and true that the form is to be marked unless the rule is None.
// The rows hold no form or bus of their own, so one static table serves every form. A new control
// needs a row here and the same name in its connect call.
const std::vector<TFormSetupRidEde::BusBinding>& TFormSetupRidEde::BusBindings()
{
    static const std::vector<TFormSetupRidEde::BusBinding> rows = {
        { "cbBitrate", Rule::Marks,
            [](Form& f, TNuvoCANBus& b) -> std::optional<bool> {
                // The data is invalid when no list entry is selected, as showBus leaves it for a
                // bit rate missing from the list; the bus then keeps its rate.
                const QVariant v = f.cbBitrate->currentData();
                if (!v.isValid() || v.toUInt() == b.BitRate())
                    return false;
                b.SetBitRate(v.toUInt());
                return true;
            } },
        { "cbListenOnlyMode", Rule::Differs,
            [](Form& f, TNuvoCANBus& b) -> std::optional<bool> {
                // Compared before the write, since afterwards the two would be equal.
                const bool differs = b.ListenOnly() != f.cbListenOnlyMode->isChecked();
                b.SetListenOnly(f.cbListenOnlyMode->isChecked());
                return differs;
            } },
        { "edFileSize", Rule::Marks,
            [](Form& f, TNuvoCANBus& b) -> std::optional<bool> {
                if (TFormSetupRidEde::FileSizeText(f.edFileSize->value())
                    == TFormSetupRidEde::FileSizeText(b.FileSize()))
                    return false;
                b.SetFileSize(float(f.edFileSize->value()));
                return true;
            } },
        { "tbSplitTime", Rule::None,
            [](Form& f, TNuvoCANBus& b) -> std::optional<bool> {
                bool ok = false;
                // toUInt refuses empty, negative and non-numeric text, so such input leaves the
                // stored time as it was. A valid time is stored, but the rule None keeps this row
                // from marking the form.
                const uint v = f.tbSplitTime->text().trimmed().toUInt(&ok);
                if (!ok)
                    return std::nullopt;
                b.SetSplitTime(v);
                return true;
            } },
        { "edBurstduration", Rule::Marks,
            [](Form& f, TNuvoCANBus& b) -> std::optional<bool> {
                if (f.edBurstduration->value() == b.Burstduration())
                    return false;
                b.SetBurstduration(f.edBurstduration->value());
                return true;
            } },
        { "cbSaveGPSData", Rule::Differs,
            [](Form& f, TNuvoCANBus& b) -> std::optional<bool> {
                const bool differs = b.SaveGPSData() != f.cbSaveGPSData->isChecked();
                b.SetSaveGPSData(f.cbSaveGPSData->isChecked());
                return differs;
            } },
        { "cbDigitalInputs", Rule::Differs,
            [](Form& f, TNuvoCANBus& b) -> std::optional<bool> {
                const bool differs = b.SaveDIData() != f.cbDigitalInputs->isChecked();
                b.SetSaveDIData(f.cbDigitalInputs->isChecked());
                return differs;
            } },
        { "cbPT100TempActiv", Rule::Differs,
            [](Form& f, TNuvoCANBus& b) -> std::optional<bool> {
                const bool differs = b.SavePT100Data() != f.cbPT100TempActiv->isChecked();
                b.SetSavePT100Data(f.cbPT100TempActiv->isChecked());
                // The name field follows the box here for user clicks; showBus sets it itself,
                // because edits are dropped while the form is filled.
                f.tbTempChannelName->setEnabled(f.cbPT100TempActiv->isChecked());
                return differs;
            } },
        { "tbTempChannelName", Rule::Differs,
            [](Form& f, TNuvoCANBus& b) -> std::optional<bool> {
                const QString v = f.tbTempChannelName->text().trimmed();
                // The trimmed text is stored in either case, while a change of upper or lower case
                // alone does not mark the form.
                const bool differs = v.compare(b.PT100ChannelName(), Qt::CaseInsensitive) != 0;
                b.SetPT100ChannelName(v);
                return differs;
            } },
        { "spinOBDFreq", Rule::Marks,
            [](Form& f, TNuvoCANBus& b) -> std::optional<bool> {
                if (f.spinOBDFreq->value() == b.OBDPollFreq())
                    return false;
                b.SetOBDPollFreq(f.spinOBDFreq->value());
                return true;
            } },
        { "cbOBDExtendingAddressing", Rule::Differs,
            [](Form& f, TNuvoCANBus& b) -> std::optional<bool> {
                const bool differs = b.OBDExtendedAdressing() != f.cbOBDExtendingAddressing->isChecked();
                b.SetOBDExtendedAdressing(f.cbOBDExtendingAddressing->isChecked());
                return differs;
            } },
        { "cbSendHearbeat", Rule::Differs,
            [](Form& f, TNuvoCANBus& b) -> std::optional<bool> {
                const bool v = f.cbSendHearbeat->isChecked();
                const bool differs = b.SendHeartBeatMessage() != v;
                if (differs)
                    b.SetSendHeartBeatMessage(v);
                return differs;
            } },
        { "edHearbeatByteCount", Rule::Marks,
            [](Form& f, TNuvoCANBus& b) -> std::optional<bool> {
                // The count is written just while sending is switched on. The cast loses nothing,
                // as the spin box is limited to 1 to 8.
                if (!f.cbSendHearbeat->isChecked() || f.edHearbeatByteCount->value() == b.HeartBeatByteCount())
                    return false;
                b.SetHeartBeatByteCount(ushort(f.edHearbeatByteCount->value()));
                return true;
            } },
        { "tbHeartBeatMsgID", Rule::Differs,
            [](Form& f, TNuvoCANBus& b) -> std::optional<bool> {
                const std::optional<uint32_t> v = hexValue(f.tbHeartBeatMsgID->text());
                if (!v)
                    return std::nullopt;
                // A pattern with the top bit set is marked even when it is the stored one.
                const bool differs = int32_t(*v) < 0 || *v != b.HeartBeatCanMessageID();
                b.SetHeartBeatCanMessageID(*v);
                return differs;
            } },
    };
    return rows;
}

std::optional<bool> TFormSetupRidEde::WriteHeartbeatByte(TFormSetupRidEde& f, TNuvoCANBus& b, int k)
{
    // k is the index of the byte field, 0 to 7. Just the low eight bits are kept, so "1FF" is
    // stored as FF; empty or unreadable text leaves the byte alone.
    const std::optional<uint32_t> v = hexValue(f.tbHearbeatByte[k]->text());
    if (!v)
        return std::nullopt;
    const auto byte = uint8_t(*v & 0xFF);
    const bool differs = b.HeartBeatData()[size_t(k)] != byte;
    b.HeartBeatData()[size_t(k)] = byte;
    return differs;
}
