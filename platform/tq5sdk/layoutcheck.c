/* Compiles the library header as C, so that its record layout checks hold for C callers too. */
#include "TQ5SDK.h"
