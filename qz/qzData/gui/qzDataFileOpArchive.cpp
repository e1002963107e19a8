#include "qz/qzData/gui/qzDataFileOpArchive.h"

#include "qz/qzData/qzDataUtils.h"
#include "qz/qzData/vrkDataFileSearchThread.h"
#include "qz/qzData/vrkYLFFileItem.h"

#include "base/qzSignals.h"

namespace qz::dataops {

std::unique_ptr<TqzDataFiler> LoadRecordedFile(const QString& FileName)
{
    return LoadYlfFile(FileName);
}

QStringList IndexedChannelNames(const QString& FileName)
{
    QStringList names;
    if (TYLFFileItem* item = GetYlfSearchThread()->FindFileName(FileName))
        item->GetChannels(&names);
    return names;
}

void RefreshDataArchive()
{
    StartYlfFileSearch({});
    GetSignals()->Fire(QString::fromLatin1(kMainFormSignal), QString::fromLatin1(kRefreshDataTreeCommand));
}

} // namespace qz::dataops
