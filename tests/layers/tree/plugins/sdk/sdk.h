/*
 * Declares an empty struct and includes nothing, so it stands alone.
 */
#pragma once
struct Sdk {};
