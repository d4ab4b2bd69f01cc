// Empty functions of the level objects, for the calls made before those types are built.
#pragma once
// The ride object of level 23: the death trigger ends a ride with its fifth kind.
void RIDE_ForceKind5();

