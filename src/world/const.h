// The world's shared enums: the optional protocol and data-format behaviours, the message modes and directions.
#pragma once

namespace Qvc {

// Numbers 0 to 100; the underlying type is int so that any script number converts, and the
// feature set refuses the ones outside the range itself. Numbers no client version switches
// on that nothing tests yet are reserved.
enum GameFeature : int {
    GameReserved0 = 0,
    GameLoginChecksum = 1,
    GameAccountNames = 2,
    GameLoginChallenge = 3,
    GameDeathPenalty = 4,
    GameNpcTradeName = 5,
    GameLargeFreeCapacity = 6,
    GameLargeExperience = 7,
    GameTotalCapacity = 8,
    GameBaseSkills = 9,
    GameRegenerationTime = 10,
    GameChannelPlayers = 11,
    GameMounts = 12,
    GameEnvironmentEffect = 13,
    GameCreatureEmblems = 14,
    GameItemAnimationPhase = 15,
    GameLargeEffectIds = 16,
    GameReserved17 = 17,
    GameLargeSpriteIds = 18,
    GameReserved19 = 19,
    GameOfflineTrainingTime = 20,
    GameReserved21 = 21,
    GameCapitalisedNames = 22,
    GameReserved23 = 23,
    GameServerPing = 24,
    GameClientPing = 25,
    GameReserved26 = 26,
    GameReserved27 = 27,
    GameLargeHealth = 28,
    GameLargeLevel = 29,
    GameVerticalAwareRange = 30,
    GameMapMovePosition = 31,
    GameAttackSequence = 32,
    GameNpcHealthColor = 33,
    GameCurvedAnimatedText = 34,
    GamePendingLogin = 35,
    GameDoubleSpeed = 36,
    GameImmediateFirstStep = 37,
    GameAutomapFlagRemoval = 38,
    GameLargeTradeAmounts = 39,
    GameContainerPages = 40,
    GameCreatureMarks = 41,
    GameLargeLookTypes = 42,
    GameStamina = 43,
    GameAddons = 44,
    GameTalkStatementIds = 45,
    GameTalkLevels = 46,
    GameFluidColorTable = 47,
    GameLargePlayerStates = 48,
    GameOutfitList = 49,
    GamePvpMode = 50,
    GameEditTextDate = 51,
    GameVipDetails = 52,
    GameLargeBaseLevel = 53,
    GameCreatureIcons = 54,
    GameNpcHealthBarsHidden = 55,
    GameSpriteAlpha = 56,
    GamePlayerInfoExtra = 57,
    GameBrowseField = 58,
    GameAnimationTiming = 59,
    GameReserved60 = 60,
    GameFirstFrameSize = 61,
    GameLoginZeroByte = 62,
    GameLoginXteaKey = 63,
    GameLoginClientVersion = 64,
    GameLoginContentRevision = 65,
    GameExperienceBonus = 66,
    GameAuthenticator = 67,
    GameUnjustifiedPoints = 68,
    GameSessionKey = 69,
    GameDeathType = 70,
    GameFrameGroups = 71,
    GameKeepUnawareTiles = 72,
    GameExtraStatsString = 73,
    GameStoreDetails = 74,
    GameStoreServices = 75,
    GameExtendedSkills = 76,
    // 77 to 100 are reserved for scripts.
    LastGameFeature = 101
};

// The client's speech and text modes, the same for every protocol version; only the wire bytes
// differ (game/messagemodetable.h translates them).
enum MessageMode : int {
    MessageNone = 0,
    MessageSay = 1,
    LastMessageMode = 52,
    MessageInvalid = 255
};

// Directions on the map, y growing southward; 8 is none.
enum Direction : int {
    North = 0,
    East = 1,
    South = 2,
    West = 3,
    NorthEast = 4,
    SouthEast = 5,
    SouthWest = 6,
    NorthWest = 7,
    InvalidDirection = 8
};

enum PathFindResult : int {
    PathFindResultOk = 0,
    PathFindResultSamePosition = 1,
    PathFindResultImpossible = 2,
    PathFindResultTooFar = 3,
    PathFindResultNoWay = 4
};

enum PathFindFlags : int {
    PathFindAllowNotSeenTiles = 1,
    PathFindAllowCreatures = 2,
    PathFindAllowNonPathable = 4,
    PathFindAllowNonWalkable = 8
};

// What the map drawing draws, passed from the map view to tiles, things and creatures.
enum DrawFlags : int {
    DrawGround = 1,
    DrawGroundBorders = 2,
    DrawOnBottom = 4,
    DrawOnTop = 8,
    DrawItems = 16,
    DrawCreatures = 32,
    DrawEffects = 64,
    DrawMissiles = 128,
    DrawAnimations = 2048,
    DrawBars = 4096,
    DrawNames = 8192,
    DrawManaBar = 32768
};

} // namespace Qvc
