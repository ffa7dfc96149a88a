/*
 * Declares an empty struct on top of the base types.
 */
#pragma once
#include "base/types.h"
struct Pool {};
