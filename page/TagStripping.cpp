#include "page/TagStripping.h"
