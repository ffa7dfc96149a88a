/*
 * Declares an empty struct that includes the graph header below it.
 */
#pragma once
#include "engine/graph/graph.h"
struct Osc {};
