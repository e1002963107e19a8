#include "qz/qzData/gui/qzDataFileOpArchive.h"

#include "qz/qzData/qzDataFilerZerin.h"

#include "base/qzSignals.h"

namespace qz::dataops {

std::unique_ptr<TqzDataFiler> LoadRecordedFile(const QString& FileName)
{
    // ARCHIVE-INDEX: LoadYlfFile
    std::unique_ptr<TqzDataFilerZerinStreaming> f = TqzDataFilerZerinFactory::CreateFiler(FileName);
    if (!f || !f->Load())
        return nullptr;
    return f;
}

QStringList IndexedChannelNames(const QString& FileName)
{
    (void)FileName;
    return {}; // ARCHIVE-INDEX: FindFileName + GetChannels
}

void RefreshDataArchive()
{
    // ARCHIVE-INDEX: StartYlfFileSearch(nullptr)
    GetSignals()->Fire(QString::fromLatin1(kMainFormSignal), QString::fromLatin1(kRefreshDataTreeCommand));
}

} // namespace qz::dataops
