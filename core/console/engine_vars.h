// The engine's tunable settings: plain globals, each bound to the console
// variable of the same name by the engine's declaration table. Engine code
// reads the global, never the variable. Both the client's and a local
// server's console states bind the same globals.
#pragma once

#include <cstdint>

namespace cv {

// These 91 globals match kEngineVarCount. Another one needs a row at slot 91, which the join
// refuses until the count is raised to 92. Text settings bind by the address of the pointer
// itself.
extern const char* IP;
extern std::int32_t RenderEnable;
extern std::int32_t CursorCenter;
extern std::int32_t PrefetchAssets;
extern std::int32_t ShowLoadTimings;
extern std::int32_t STracePackets;
extern std::int32_t DelimitPackets;
extern std::int32_t UDPDebug;
extern std::int32_t DisableConnectionTimeout;
extern std::int32_t UpdateRate;
extern std::int32_t InputDebug;
extern std::int32_t InputBuffer;
extern std::int32_t ForceRemote;
// The highest report level that still prints: at 2, sys_ReportError prints levels 0 to 2 and stays
// silent for 3, returning its code either way. Reports come from any thread, so this is loaded
// atomically.
extern std::int32_t DebugLevel;
extern std::int32_t LocalDebug;
extern std::int32_t TransportDebug;
extern std::int32_t ParseNet_Incoming;
extern std::int32_t ParseNet_Outgoing;
extern std::int32_t ParseNet;
extern std::int32_t NetMinUnguaranteedPeriod;
extern std::int32_t NetMaxUnguaranteedPeriod;
extern std::int32_t ClientSleepMS;
extern std::int32_t ShowTickCounts;
extern std::int32_t Prediction;
extern std::int32_t PredictionLines;
extern std::int32_t DebugStrings;
extern std::int32_t DebugPackets;
extern std::int32_t CollideParticles;
extern std::int32_t SoundShowCounts;
extern std::int32_t SoundShowHWCounts;
extern std::int32_t SoundUseHWChannels;
extern std::int32_t SoundReportPlaySounds;
// A float needs a row made with EngineFloatVar; the declaration keeps float and integer targets
// apart.
extern float SoundSetBGMVolume;
extern std::int32_t SoundReportPerfDroppedSounds;
extern std::int32_t SoundDebugLevel;
// Nonzero makes errlog_Write sync after every print, at the cost of a disk commit each time; at
// zero the log's own explicit sync comes in errlog_Close.
extern std::int32_t AlwaysFlushLog;
extern std::int32_t ShowFrameRate;
extern std::int32_t NumConsoleLines;
extern std::int32_t ScreenWidth;
extern std::int32_t ScreenHeight;
extern std::int32_t BitDepth;
extern std::int32_t SoundEnable;
extern std::int32_t ShowClassTicks;
extern const char* ShowClassTicksSpecific;
extern std::int32_t ShowGameTime;
extern std::int32_t ShowFileAccess;
extern std::int32_t ShowConnStats;
extern std::int32_t PausePhysics;
extern std::int32_t PhysicsClientUpdateRate;
extern std::int32_t PhysicsServerUpdateRate;
extern std::int32_t PhysicsMaxSteps;
extern std::int32_t SoundMaxHardwareSounds;
extern std::int32_t SoundUseSecondaryReverbs;
extern std::int32_t SoundMaxImpactSoundLimit;
extern std::int32_t SoundEnableEAXReverb;
extern std::int32_t SoundFilterDeferChanges;
extern std::int32_t SoundUseLocDeferBuffers;
extern std::int32_t BackgroundResourceLoading;
extern float MaxFPS;
extern float DropRate;
extern float DebugMaxPos;
extern float MaxExtrapolateTime;
extern float MaxExtrapolateDist;
extern std::int32_t PredictionHistorySize;
extern std::int32_t LogPrediction;
extern std::int32_t UseOldPrediction;
extern std::int32_t DisablePhysicsAsserts;
extern std::int32_t DisablePhysicsWarnings;
extern std::int32_t DisablePhysicsErrors;
extern std::int32_t DisablePhysicsMessages;
extern float ConsoleAlpha;
extern std::int32_t ConsoleEnable;
// The console view applies a floor of 5 entries, so 3 gives 5 while 40 stays 40.
extern std::int32_t ConsoleHistoryLen;
// The output is given at least 10 lines: a value of 4 gives 10.
extern std::int32_t ConsoleBufferLen;
// The four edges are fractions of the screen, not pixels, and are clamped to 0..1: 0.5 on a screen
// 800 wide is pixel 400, and 1.5 counts as 1.
extern float ConsoleLeft;
extern float ConsoleTop;
extern float ConsoleRight;
extern float ConsoleBottom;
// While this is zero, sys_DebugPrintEarly also passes its text to os_DebugOutput itself, after the
// console print.
extern std::int32_t TraceConsole;
extern std::int32_t IPClientPort;
extern std::int32_t IPClientPortRange;
extern std::int32_t IPClientPortMRU;
extern std::int32_t BandwidthTargetClient;
extern std::int32_t BandwidthTargetServer;
extern std::int32_t DebugModelRez;
extern std::int32_t UDPSimulateLatency;
extern std::int32_t UDPSimulateLatencyVariance;
extern std::int32_t UDPSimulateLatencySpikeFrequency;
extern std::int32_t UDPSimulateLatencySpikeDuration;
extern std::int32_t UDPSimulatePacketLoss;
extern std::int32_t UDPSimulateCorruption;

}  // namespace cv
