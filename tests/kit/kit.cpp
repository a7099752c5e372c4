#include "tests/kit/kit.h"
