// The member names a page script may pick by number (the fuzz target and
// its seed writer share them): the root object's, the executor server's and
// the executors'.
#pragma once

inline const char* const PAGESCRIPT_kNames[] = {
    "AudioInterface",
    "LeagueServerInterface",
    "ExecutorServerInterface",
    "DeviceInterface",
    "UtilityInterface",
    "CommInterface",
    "SetGlobalEventTable",
    "RemoveGlobalEventTable",
    "SetLocalEventTable",
    "RemoveLocalEventTable",
    "BrowserState",
    "OnlinGameState",
    "LoadBrowserSkin",
    "SaveBrowserSkin",
    "ActiveLanguage",
    "GetLocalizedText",
    "RestoreGameState",
    "Quit",
    "DebugPrint",
    "TitleComplete",
    "MainLoaded",
    "LoadScreenLoaded",
    "GetCreditsText",
    "GetVersionNum",
    "GetUserDirectory",
    "GetTextFile",
    "IsDebug",
    "IsMainLoaded",
    "IsZQSOInstalled",
    "LoadExecutor",
    "LoadExecutorInternal",
    "ExecutorDispatch",
    "ExecuteGame",
    "GameStatInterface",
};
constexpr unsigned PAGESCRIPT_kNameCount = sizeof PAGESCRIPT_kNames / sizeof PAGESCRIPT_kNames[0];
