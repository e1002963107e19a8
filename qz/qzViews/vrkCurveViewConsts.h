#pragma once

// Keys, file names and wire texts of the curve view, its channel list and the sample table.

namespace qz::curveview {

// Members of a saved view (".curve", a zip archive of exactly these two files).
inline constexpr char kRefMember[] = "curveRefConfigChannels.txt";
inline constexpr char kSettingsMember[] = "curveAPLConfig.apl";
// The file handed to the outside analysis program.
inline constexpr char kTransferFile[] = "exportdata.dat";

// Signal commands a view understands on the signal named after it.
inline constexpr char kBegUpdt[] = "BegUpdt";
inline constexpr char kEndUpdt[] = "EndUpdt";
inline constexpr char kClear[] = "Clear";
inline constexpr char kAddDataRef[] = "AddDataRef";
inline constexpr char kAddDataRefArray[] = "AddDataRefArray";
inline constexpr char kShowDefaultChannels[] = "ShowDefaultChannels";
inline constexpr char kUpdateData[] = "UpdateData";
inline constexpr char kUpdate[] = "Update";
inline constexpr char kUpdateNZ[] = "UpdateNZ";
inline constexpr char kZoomTime[] = "ZoomTime";
inline constexpr char kZoomFull[] = "ZoomFull";
inline constexpr char kCursors[] = "Cursors";
inline constexpr char kSetCursor[] = "SetCursor";

// What the view publishes: the play cursor's time.
inline constexpr char kMapTrackSignal[] = "MapTrack";
inline constexpr char kSetTime[] = "SetTime";

// The view's name when none is given and the name of duplicates.
inline constexpr char kDefaultName[] = "CurveView";
inline constexpr char kNewWindowName[] = "NeuesFenster";

// Placeholder of the analysis program's command for the file to load.
inline constexpr char kFilePlaceholder[] = "%f";

} // namespace qz::curveview
