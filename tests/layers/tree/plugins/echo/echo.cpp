#include "plugins/sdk/sdk.h"
