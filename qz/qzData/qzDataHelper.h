#pragma once

// Class functions that the data model and its file formats share: the data-type and channel-type
// names that recorded stream files store, nanosecond time stamps, channel-name rules, variant
// conversions, a registry of named debug values and a set of global options.

#include "base/qzTypes.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>

// Sample types of a channel; the text is what stream files store.
enum TqzDataType {
    odtUnknown,
    odtInt8,
    odtUInt8,
    odtUint64,
    odtUint32,
    odtUint16,
    odtInt64,
    odtInt32,
    odtInt16,
    odtFloat,
    odtDouble,
    odtBool,
    odtString,
    odtVoid,
    odtGPS,
    odtCANMessage,
    odtCANMessageFD,
    odtJPG,
};
inline constexpr int TqzDataTypeCount = odtJPG + 1;

enum TylfChannelType {
    ylfctNotSupported,
    ylfctScalar,
    ylfctVector,
    ylfctMatrix,
    ylfctBinary,
};

enum TqzDataGlobalOption {
    dgoAutoCheckChannelName,
    dgoSuppressNotifications,
    dgoDebug,
};

// One registered debug value.
struct TqzDebugValue {
    QString Name;
    QString Caption; // description for display
    QVariant Value;
};

// Nanoseconds since 1970-01-01 00:00 UTC.
using TqzTimestamp = int64_t;

class TqzDataHelper {
public:
    TqzDataHelper() = delete;

    static QString DataTypeToStr(TqzDataType ADataType);
    // Any case; every text DataTypeToStr writes reads back; unknown texts give odtUnknown.
    static TqzDataType StrToDataType(const QString& ADataType);
    static int DataElementSize(TqzDataType DataType);
    static QString ChannelTypeToStr(TylfChannelType AChannelType);
    // Exact, case-sensitive; unknown texts give ylfctNotSupported.
    static TylfChannelType StrToChannelType(const QString& AChannelType);

    static TDateTime TimestampToDateTime(TqzTimestamp aTimestamp);
    static TqzTimestamp DateTimeToTimestamp(TDateTime aDateTime);
    static TqzTimestamp SecondsToTimestamp(double aSeconds);
    // An ISO 8601 date and time, its zone designator applied (none means UTC). Raises
    // ETextDataError for text that is no ISO date and time.
    static TqzTimestamp ISOTimeToTimestamp(const QString& aISODate);
    // "2024-01-31T12:34:56.789Z".
    static QString TimestampToISOTime(TqzTimestamp aTimestamp);

    static QString GetValidChannelname(const QString& S);
    static QStringList GetNameParts(const QString& Fullname);
    static QString GetShortName(const QString& Fullname);

    // As FormatValueAdaptive, but every magnitude below 0.01 (zero too) gets 5 decimals.
    static QString FloatToStr(double Value);

    // Loose conversions of a variant (the rules of the variable conversions, with floats written
    // by FloatToStr above and Booleans read from text only as integers).
    static QString VarToString(const QVariant& V);
    static double VarToFloat(const QVariant& V);
    static int64_t VarToInt(const QVariant& V);
    static bool VarToBool(const QVariant& V);

    static void RegisterDebugValue(const QString& Name, const QString& Caption, const QVariant& Value);
    static QVariant GetDebugValue(const QString& Name);
    static void SetDebugValue(const QString& Name, const QVariant& Value);
    static void IncDebugValue(const QString& Name);
    static void DecDebugValue(const QString& Name);

    static void SetGlobalOption(TqzDataGlobalOption Option);
    static void DeleteGlobalOption(TqzDataGlobalOption Option);
    static bool CheckGlobalOption(TqzDataGlobalOption Option);
};
