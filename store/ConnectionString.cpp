#include "store/ConnectionString.h"
