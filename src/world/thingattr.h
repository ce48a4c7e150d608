// The categories of thing types, the keys of their attributes and the categories of item types.
#pragma once

#include <cstdint>

// Fixes the numbers by which thing types are sorted and their attributes stored. An attribute key
// is the bit index in the type's attribute set, and for client versions 860 to 999 it is also the
// code in the data file; for other versions thingtype.cpp translates between the two. Renumbering
// a key therefore changes how files are read and written.
enum ThingCategory : uint8_t {
    ThingCategoryItem = 0,
    ThingCategoryCreature,
    ThingCategoryEffect,
    ThingCategoryMissile,
    ThingInvalidCategory,
    ThingLastCategory = ThingInvalidCategory
};

enum ThingAttr : uint8_t {
    ThingAttrGround = 0,
    ThingAttrGroundBorder = 1,
    ThingAttrOnBottom = 2,
    ThingAttrOnTop = 3,
    ThingAttrContainer = 4,
    ThingAttrStackable = 5,
    ThingAttrForceUse = 6,
    ThingAttrMultiUse = 7,
    ThingAttrWritable = 8,
    ThingAttrWritableOnce = 9,
    ThingAttrFluidContainer = 10,
    ThingAttrSplash = 11,
    ThingAttrNotWalkable = 12,
    ThingAttrNotMoveable = 13,
    ThingAttrBlockProjectile = 14,
    ThingAttrNotPathable = 15,
    ThingAttrPickupable = 16,
    ThingAttrHangable = 17,
    ThingAttrHookSouth = 18,
    ThingAttrHookEast = 19,
    ThingAttrRotateable = 20,
    ThingAttrLight = 21,
    ThingAttrDontHide = 22,
    ThingAttrTranslucent = 23,
    ThingAttrDisplacement = 24,
    ThingAttrElevation = 25,
    ThingAttrLyingCorpse = 26,
    ThingAttrAnimateAlways = 27,
    ThingAttrMinimapColor = 28,
    ThingAttrLensHelp = 29,
    ThingAttrFullGround = 30,
    ThingAttrLook = 31,
    ThingAttrCloth = 32,
    ThingAttrMarket = 33,
    ThingAttrUsable = 34,
    ThingAttrWrapable = 35,
    ThingAttrUnwrapable = 36,
    ThingAttrTopEffect = 37,
    // Set by the markup overrides, and left out when attributes are written to the data file.
    ThingAttrNotPreWalkable = 101,
    ThingAttrFloorChange = 252,
    ThingAttrNoMoveAnimation = 253,
    ThingAttrChargeable = 254,
    // Ends an entry's attribute list in the file, and bounds the loops over codes and keys, so it
    // cannot serve as an attribute.
    ThingLastAttr = 255
};

enum ItemCategory : uint8_t {
    ItemCategoryInvalid = 0,
    ItemCategoryGround = 1,
    ItemCategoryContainer = 2,
    ItemCategoryWeapon = 3,
    ItemCategoryAmmunition = 4,
    ItemCategoryArmor = 5,
    ItemCategoryCharges = 6,
    ItemCategoryTeleport = 7,
    ItemCategoryMagicField = 8,
    ItemCategoryWritable = 9,
    ItemCategoryKey = 10,
    ItemCategorySplash = 11,
    ItemCategoryFluid = 12,
    ItemCategoryDoor = 13,
    ItemCategoryDeprecated = 14,
    ItemCategoryLast = 15
};

// These numbers are separate from ThingAttr: writable is 29 here and 8 there.
enum ItemTypeAttr : uint8_t {
    ItemTypeAttrServerId = 16,
    ItemTypeAttrClientId = 17,
    ItemTypeAttrName = 18,
    ItemTypeAttrDesc = 19,
    ItemTypeAttrWritable = 29
};
