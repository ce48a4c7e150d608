// Script API of creatures: the Creature class, and its Player, Npc and Monster subclasses.
#pragma once

void registerCreatureApi();
void registerCreatureSubclassesApi();
