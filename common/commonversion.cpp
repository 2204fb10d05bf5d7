#include "commonversion.h"
