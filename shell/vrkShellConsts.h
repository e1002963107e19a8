#pragma once

// Names, keys, signals and file names of the workstation's frame.

namespace qz::shell {

// Signals and their commands (commands are compared without regard to case).
inline constexpr char kSignalMainForm[] = "mainform";
inline constexpr char kCmdCloseDocument[] = "closedocument";
inline constexpr char kCmdScanDevices[] = "scandevices";
inline constexpr char kCmdRefreshDataTree[] = "refreshdatatree";
inline constexpr char kSignalBroadcast[] = "broadcast";
inline constexpr char kCmdTestSignal[] = "Test ;-)";
inline constexpr char kCmdLoadAppConfigFile[] = "loadappconfigfile";
inline constexpr char kSignalInspector[] = "Inspector";
inline constexpr char kCmdSetObject[] = "SetObject";
inline constexpr char kCmdClearObject[] = "ClearObject";
inline constexpr char kSignalConfigFiles[] = "configfiles";
inline constexpr char kCmdClear[] = "clear";
inline constexpr char kCmdAppConfigs[] = "appconfigs";
inline constexpr char kBroadcastReceiverName[] = "TFormMain";

// Tool windows: registered names and their layout identifiers.
inline constexpr char kToolLogbook[] = "vrkFormLogbook";
inline constexpr char kToolCurveView[] = "vrkFormCurveView";
inline constexpr char kToolInspector[] = "vrkFormInspector";
inline constexpr char kToolConfigFiles[] = "vrkFormConfigFiles";
inline constexpr char kToolDataOperations[] = "vrkFormDataOperations";
inline constexpr char kToolMapTrack[] = "vrkFormToolMapTrack";
inline constexpr char kGuidLogbook[] = "{E510D64A-A213-41FE-9413-29DC83EE06D8}";
inline constexpr char kGuidCurveView[] = "{4C6AB75B-DB9F-4AEE-A55B-E913D9A9C3FE}";
inline constexpr char kGuidInspector[] = "{676A5917-478A-4D2C-AB87-34CA220C969D}";
inline constexpr char kGuidConfigFiles[] = "{74456C08-0988-4ABC-86F1-382B79C77B45}";
inline constexpr char kGuidMapTrack[] = "{66A9FD07-3D97-4CB9-A37D-E2C123F3E193}";
// The curve view of the curve tool window listens to the signal of this name.
inline constexpr char kCurveToolViewName[] = "SignalToolCurveWindow";

// The document names of the default tool-window sets.
inline constexpr char kDocEditPindle[] = "FormEditPindle";
inline constexpr char kDocEditDevice[] = "FormEditDevice";
inline constexpr char kDocEditApp[] = "FormEditApp";
inline constexpr char kDocTest[] = "FormTest";
inline constexpr char kDocCloudBase[] = "FormCloudBase";
inline constexpr char kDocCloudMap[] = "FormCloudMap";
inline constexpr char kDocCloudDevices[] = "FormCloudDevices";
inline constexpr char kDocDataBase[] = "FormDataBase";

// Navigation groups.
inline constexpr char kGroupServer[] = "groupServer";
inline constexpr char kGroupDevices[] = "groupDevices";
inline constexpr char kGroupData[] = "groupData";
inline constexpr char kGroupApps[] = "groupApps";
inline constexpr char kGroupMeasurement[] = "groupMeasurement";
inline constexpr char kGroupTools[] = "groupTools";

// The start layout of the main window, in the settings folder; read only by "Zurücksetzen".
inline constexpr char kStartupLayoutFile[] = "startup.layout.ini";
// The main window's layout: the inner window's dock state and the splitter, with a version.
inline constexpr char kMainLayoutGroup[] = "MainLayout";
inline constexpr char kMainLayoutStateKey[] = "DockState";
inline constexpr char kMainLayoutSplitterKey[] = "Splitter";
inline constexpr char kMainLayoutVersionKey[] = "Version";
inline constexpr int kMainLayoutVersion = 1;

// Timers.
inline constexpr int kLogTimerMs = 200;
inline constexpr int kGarbageTimerMs = 10000;
inline constexpr int kNavFocusDelayMs = 1000;

// The logbook keeps at most this many rows; older rows leave first.
inline constexpr int kLogbookMaxRows = 20000;

inline constexpr char kWindowCaption[] = "Travenor Lumitrax";

} // namespace qz::shell
