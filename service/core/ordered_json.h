#pragma once

#include <nlohmann/json.hpp>

// Every answer keeps its keys in the order they were written.
using Json = nlohmann::ordered_json;
