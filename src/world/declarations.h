// Forward declarations and pointer types of the world model.
#pragma once

#include "stdext/sharedobject.h"

// Names the classes of the world model without defining them and gives most of them a
// shared_object_ptr alias, so that a header can declare pointers to them without including their
// definitions. Code that calls a member through such a pointer still needs the header that defines
// the class.
class Animator;
class ThingType;
class ItemType;
class ThingTypeManager;
class LightView;

using AnimatorPtr = stdext::shared_object_ptr<Animator>;
using ThingTypePtr = stdext::shared_object_ptr<ThingType>;
using ItemTypePtr = stdext::shared_object_ptr<ItemType>;

class Thing;
class Item;
class Effect;
class Missile;
class AnimatedText;
class StaticText;
class Container;
class Tile;
class Map;
class MapView;

using ThingPtr = stdext::shared_object_ptr<Thing>;
using ItemPtr = stdext::shared_object_ptr<Item>;
using EffectPtr = stdext::shared_object_ptr<Effect>;
using MissilePtr = stdext::shared_object_ptr<Missile>;
using AnimatedTextPtr = stdext::shared_object_ptr<AnimatedText>;
using StaticTextPtr = stdext::shared_object_ptr<StaticText>;
using ContainerPtr = stdext::shared_object_ptr<Container>;
using TilePtr = stdext::shared_object_ptr<Tile>;
using MapViewPtr = stdext::shared_object_ptr<MapView>;

// Nothing here tells the compiler which of these classes derive from which, so conversions between
// their pointer types need the full definitions.
class Creature;
class Player;
class Npc;
class Monster;
class LocalPlayer;

using CreaturePtr = stdext::shared_object_ptr<Creature>;
using PlayerPtr = stdext::shared_object_ptr<Player>;
using NpcPtr = stdext::shared_object_ptr<Npc>;
using MonsterPtr = stdext::shared_object_ptr<Monster>;
using LocalPlayerPtr = stdext::shared_object_ptr<LocalPlayer>;
