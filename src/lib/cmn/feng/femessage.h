// Messages, message responses and their commands, and message target lists.
#pragma once

#include "lib/cmn/feng/fepool.h"

#include <cstdint>

class FEObject;
class FEPackage;

// Message targets that are codes; a message for one object carries it apart.
enum FEMessageTarget : std::int32_t {
    FET_AllPackages = 0,
    FET_Game = -1,
    FET_PackageResponses = -2,
    FET_OwnPackageResponse = -3,
    FET_OwnPackage = -4,
    FET_Screens = -5,
    FET_Engine = -6,
};

class FEMessage : public FENode {
public:
    FEObject* object = nullptr;
    std::int32_t target = 0;          // a code, when targetObject is null
    FEObject* targetObject = nullptr; // the one object the message is for
    FEPackage* package = nullptr;
    std::uint32_t messageHash = 0;
    std::uint32_t controllerMask = 0; // controllers that caused it: 255 all, 0 none
};

enum FECommandCode : std::uint32_t {
    FEC_SetScript = 0,
    FEC_SendMessage = 1,
    FEC_MessageToGame = 2,
    FEC_MessageToScreens = 3,
    FEC_SetFocus = 256,
    FEC_SetInput = 257,
    FEC_StoreFocus = 258,
    FEC_RestoreFocus = 259,
    FEC_HandlesMove = 260,
    FEC_GiveToChild = 261,
    FEC_GiveAllToChild = 262,
    FEC_GiveToParent = 263,
    FEC_GiveAllToParent = 264,
    FEC_Replace = 512,
    FEC_PushChild = 513,
    FEC_PushPerController = 514,
    FEC_Pop = 515,
    FEC_PushNoControllers = 516,
    FEC_PushName = 704,
    FEC_PopName = 705,
    FEC_ClearNames = 706,
    FEC_IfScript = 768,
    FEC_IfNotScript = 769,
    FEC_Else = 1280,
    FEC_EndBlock = 1281,
};

// True for the codes whose text names a package.
bool FENG_CommandNamesPackage(std::uint32_t code);

struct FECommand {
    std::uint32_t code;
    std::uint32_t param;
    char* text; // owned; package names for the package commands
    std::int32_t commandTarget;
};

class FEMessageResponse : public FENode {
public:
    void Release() override;
    void Clear();
    // Resizes keeping the first commands; new ones are all zero.
    void SetCommandCount(std::uint32_t n);
    int IndexOfCode(std::uint32_t code) const;
    // Index of the command where a skip from `index` stops.
    std::uint32_t SkipBlock(std::uint32_t index) const;
    void SetText(std::uint32_t index, const char* text);
    void CopyFrom(const FEMessageResponse& other);

    std::uint32_t messageHash = 0;
    std::uint32_t commandCount = 0;
    FECommand* commands = nullptr;
};

FEMessageResponse* FENG_NewResponse();
std::uint32_t FENG_ResponseChunkCount();

class FEMsgTargetList {
public:
    FEMsgTargetList() = default;
    FEMsgTargetList(const FEMsgTargetList&) = delete;
    FEMsgTargetList& operator=(const FEMsgTargetList&) = delete;
    ~FEMsgTargetList();
    void Reserve(std::uint32_t n);
    // Grows by one when full.
    void Push(FEObject* object);

    std::uint32_t messageHash = 0;
    std::uint32_t capacity = 0;
    FEObject** objects = nullptr;
    std::uint32_t count = 0;
};
