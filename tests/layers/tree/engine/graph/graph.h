/*
 * Declares an empty struct one include above the pool header.
 */
#pragma once
#include "engine/core/pool.h"
struct Graph {};
