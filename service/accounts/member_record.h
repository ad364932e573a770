#pragma once

#include "service/core/ordered_json.h"

struct Occupancy;
struct User;

// A user as the app reads it from "/api/me" (and, later, from the member list).
[[nodiscard]] Json memberRecord(const User &user, const Occupancy &occupancy);
