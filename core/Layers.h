// Named physics layers. The names are the game's; the numbers are ours.
#pragma once

#include <string_view>

namespace bv {

namespace layers {
constexpr int Default = 0;
constexpr int Car = 8;           // the player's physics body
constexpr int CarBody = 9;       // the player's suspension body
constexpr int CarWheel = 10;     // the player's wheel colliders
constexpr int NPCCar = 11;       // traffic cars
constexpr int NPC = 12;          // characters traffic brakes for and crashes into
constexpr int NPCCharacter = 13; // objects a continue clears
constexpr int Obstacle = 14;     // obstacles
constexpr int Ground = 15;       // road and terrain
constexpr int Count = 32;
}  // namespace layers

// -1 for an unknown name.
int layerFromName(std::string_view name);
// Empty for an unnamed layer.
std::string_view layerName(int layer);

}  // namespace bv
