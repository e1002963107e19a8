// Device (Unix) path helpers.

#include "qz/qzDevices/core/sftp/qzNuvoNetHelper.h"

#include <gtest/gtest.h>

namespace {

TEST(NetHelper, PathsSplitAtSlashAndColon)
{
    struct Case {
        QString path;
        QString name;
        QString dir;
    };
    // For a path with a separator, dir runs through the last '/' or ':' and name takes the rest,
    // so "/data/sub/" has an empty name. With no separator at all, dir is "/" and not empty, and
    // the empty path follows the same rule.
    const Case cases[] = {
        { "file.ylf", "file.ylf", "/" },
        { "/data/file.ylf", "file.ylf", "/data/" },
        { "/data/sub/", "", "/data/sub/" },
        { "host:file", "file", "host:" },
        { "", "", "/" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TqzNuvoNetHelper::ExtractUnixFilename(c.path), c.name) << c.path.toStdString();
        EXPECT_EQ(TqzNuvoNetHelper::ExtractUnixFilePath(c.path), c.dir) << c.path.toStdString();
    }
    EXPECT_EQ(TqzNuvoNetHelper::AddUnixPathDelimiter("/data"), "/data/");
    EXPECT_EQ(TqzNuvoNetHelper::AddUnixPathDelimiter("/data/"), "/data/");
    // The two are not inverse for an empty path: adding turns it into the root, removing leaves it
    // empty.
    EXPECT_EQ(TqzNuvoNetHelper::AddUnixPathDelimiter(""), "/");
    EXPECT_EQ(TqzNuvoNetHelper::RemoveUnixPathDelimiter("/data/"), "/data");
    EXPECT_EQ(TqzNuvoNetHelper::RemoveUnixPathDelimiter("/data"), "/data");
    EXPECT_EQ(TqzNuvoNetHelper::RemoveUnixPathDelimiter(""), "");
}

} // namespace
