#pragma once

// Device (Unix) paths: "/" separates folders; a ":" also counts as a separator when a path is
// taken apart.

#include <QString>

class TqzNuvoNetHelper {
public:
    TqzNuvoNetHelper() = delete;

    // The part after the last separator.
    static QString ExtractUnixFilename(const QString& path);
    // The part up to and including the last separator; "/" when that is empty.
    static QString ExtractUnixFilePath(const QString& path);
    // The text with "/" appended unless it ends with one; the empty text gives "/".
    static QString AddUnixPathDelimiter(const QString& path);
    // The text without a trailing "/"; otherwise unchanged.
    static QString RemoveUnixPathDelimiter(const QString& path);
};
