/*
 * Moves channels between the filer and TDMS files, with a TTDMWriter made for each Save and a
 * TTDMReader made once by the constructor. Save puts the filer's channels into a single group
 * under names made unique for the file. Load and LocateChannel walk the reader's groups and both
 * fill their target through FillChannel.
 */
#include "qz/qzData/qzDataFilerTDM.h"

#include "base/qzTranslate.h"

TqzDataFilerTDM::TqzDataFilerTDM(const QString& aFilename)
    : TqzDataFiler(aFilename)
{
    // This is the only place where a reader is made, so a filer created without a name cannot
    // load. A failed opening is not reported here; Load finds it in OpenResult.
    if (!aFilename.isEmpty())
        FTdmReader = std::make_unique<TTDMReader>(aFilename);
}

TqzDataFilerTDM::~TqzDataFilerTDM() = default;

bool TqzDataFilerTDM::Save()
{
    TTDMWriter writer(Filename());
    std::vector<const TqzChannelBase*> channels;
    for (int i = 0; i < Count(); ++i)
        channels.push_back(Channels(i));
    // names[i] must belong to channels[i], since the loop below pairs the two by position.
    const QStringList names = qz::UniqueTDMNames(channels);
    std::vector<TTDMChannelRef> refs;
    for (size_t i = 0; i < channels.size(); ++i)
        refs.push_back({ channels[i], names[qsizetype(i)] });
    writer.AddChannel(QStringLiteral("Group_1"), refs);
    if (!writer.save()) {
        DoLogOutput(
            qz::tr("Die TDMS-Datei „%1“ konnte nicht gespeichert werden: %2").arg(Filename(), writer.LastError()));
        return false;
    }
    return true;
}

// Sets the properties first and then has GetData read the values, so after a false result aChannel
// still carries the new units, time axis and trigger time. The name is left to the caller.
bool TqzDataFilerTDM::FillChannel(TTDMChannel& aSource, TqzChannelSimple& aChannel)
{
    aChannel.SetComment(aSource.Description);
    aChannel.SetYUnit(aSource.UnitString);
    aChannel.SetxUnit(QStringLiteral("s"));
    aChannel.SetxOffset(aSource.x0ffset);
    aChannel.SetxDelta(aSource.xDelta);
    aChannel.SetTriggerTime(aSource.TriggerTime);
    if (aSource.GetData(aChannel))
        return true;
    DoLogOutput(aSource.Error);
    return false;
}

bool TqzDataFilerTDM::Load()
{
    if (!FTdmReader) {
        DoLogOutput(qz::tr("Es wurde keine TDMS-Datei zum Lesen angegeben."));
        return false;
    }
    switch (FTdmReader->OpenResult) {
    case DDC_NoError:
        break;
    case DDC_FileDoesNotExist:
        DoLogOutput(qz::tr("Die Datei „%1“ existiert nicht.").arg(Filename()));
        return false;
    case DDC_InvalidArgument:
        DoLogOutput(
            qz::tr("Die Datei „%1“ ist keine TDM- oder TDMS-Datei (Endung „.tdm“ oder „.tdms“).").arg(Filename()));
        return false;
    default:
        DoLogOutput(qz::tr("Die Datei „%1“ kann nicht gelesen werden: %2")
                        .arg(Filename(), qz::tdmErrorText(FTdmReader->OpenResult)));
        return false;
    }
    // A channel that cannot be filled is dropped while the loop goes on, and `ok` remembers it.
    // The filer is not cleared first, so the file's channels join those it already holds.
    bool ok = true;
    for (const auto& g : FTdmReader->Groups) {
        for (const auto& c : g->Channels) {
            auto channel = qz::createVariable<TqzChannelSimple>();
            channel->SetName(g->Name + QStringLiteral("_") + c->Name);
            if (FillChannel(*c, *channel))
                Add(std::move(channel));
            else
                ok = false;
        }
    }
    return ok;
}

bool TqzDataFilerTDM::LocateChannel(const QString& aGroupName, const QString& aChannelName, TqzChannelSimple& aChannel)
{
    if (!FTdmReader)
        return false;
    // A group of the right name without the channel does not end the search, as a later group may
    // match too. The first matching channel does end it, even when its values cannot be read.
    for (const auto& g : FTdmReader->Groups) {
        if (g->Name.compare(aGroupName, Qt::CaseInsensitive) != 0)
            continue;
        for (const auto& c : g->Channels) {
            if (c->Name.compare(aChannelName, Qt::CaseInsensitive) == 0)
                return FillChannel(*c, aChannel);
        }
    }
    return false;
}

QString TqzDataFilerTDM::GetChannelPropertyStringvalue(
    DDCChannelHandle aChannelHandle, const QString& aPropertyName) const
{
    return TTDMReader::GetChannelPropertyStringvalue(aChannelHandle, aPropertyName);
}

int TqzDataFilerTDM::GroupCount() const
{
    return FTdmReader ? static_cast<int>(FTdmReader->Groupcount) : 0;
}

const std::vector<std::unique_ptr<TTDMGroup>>& TqzDataFilerTDM::Groups() const
{
    // The method returns a reference, so the empty list must outlive the call.
    static const std::vector<std::unique_ptr<TTDMGroup>> none;
    return FTdmReader ? FTdmReader->Groups : none;
}

QStringList TqzDataFilerTDM::FileProperties() const
{
    return FTdmReader ? FTdmReader->FileProperties() : QStringList();
}
