#include "tests/kit/kitScript.h"
