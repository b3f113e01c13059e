#pragma once
// The grenade spot belongs to the match (the front end's level set-up only links it).
#include "match/grenade_spot.h"
