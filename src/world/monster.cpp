// The monster's one difference from other creatures is its type test, kept inline.
#include "world/monster.h"
