#pragma once
using sample = float;
