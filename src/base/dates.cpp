#include "base/dates.h"
