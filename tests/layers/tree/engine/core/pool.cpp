#include "pool.h"
#include <vector>
